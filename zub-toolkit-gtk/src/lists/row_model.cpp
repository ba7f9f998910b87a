#include "lists/row_model.hpp"

#include <algorithm>

#include <zub_process/ffi_guard.hpp>

namespace zub_toolkit_gtk::lists {

namespace {

struct ZubRowModel {
    GObject parent_instance;
    std::vector<GObject*>* rows; // null until GTK asks for the row
};

struct ZubRowModelClass {
    GObjectClass parent_class;
};

GObjectClass* parent_class = nullptr;

std::vector<GObject*>& rows_of(GListModel* model)
{
    return *reinterpret_cast<ZubRowModel*>(model)->rows;
}

void drop(GObject* row)
{
    if (row)
        g_object_unref(row);
}

GType item_type(GListModel*)
{
    return G_TYPE_OBJECT;
}

guint n_items(GListModel* model)
{
    return static_cast<guint>(rows_of(model).size());
}

gpointer get_item(GListModel* model, guint position)
{
    return zub_process::ffi_guard::contain(gpointer {}, [&]() -> gpointer {
        auto& rows = rows_of(model);
        if (position >= rows.size())
            return nullptr;
        GObject*& row = rows[position];
        if (!row)
            row = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
        return g_object_ref(row);
    });
}

void model_iface_init(gpointer iface, gpointer)
{
    auto* i = static_cast<GListModelInterface*>(iface);
    i->get_item_type = &item_type;
    i->get_n_items = &n_items;
    i->get_item = &get_item;
}

void model_finalize(GObject* object)
{
    auto* self = reinterpret_cast<ZubRowModel*>(object);
    std::for_each(self->rows->begin(), self->rows->end(), &drop);
    delete self->rows;
    parent_class->finalize(object);
}

void model_class_init(gpointer klass, gpointer)
{
    parent_class = static_cast<GObjectClass*>(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = &model_finalize;
}

void model_init(GTypeInstance* instance, gpointer)
{
    reinterpret_cast<ZubRowModel*>(instance)->rows = new std::vector<GObject*>();
}

GType model_type()
{
    static gsize type = 0;
    if (g_once_init_enter(&type)) {
        GType t = g_type_register_static_simple(G_TYPE_OBJECT, g_intern_static_string("ZubRowModel"),
                                                sizeof(ZubRowModelClass), &model_class_init, sizeof(ZubRowModel),
                                                &model_init, GTypeFlags {});
        GInterfaceInfo info { &model_iface_init, nullptr, nullptr };
        g_type_add_interface_static(t, G_TYPE_LIST_MODEL, &info);
        g_once_init_leave(&type, t);
    }
    return type;
}

void changed(GListModel* model, std::size_t position, std::size_t removed, std::size_t added)
{
    if (removed || added)
        g_list_model_items_changed(model, static_cast<guint>(position), static_cast<guint>(removed),
                                   static_cast<guint>(added));
}

} // namespace

GListModel* row_model_new()
{
    return G_LIST_MODEL(g_object_new(model_type(), nullptr));
}

std::size_t row_model_count(GListModel* model)
{
    return rows_of(model).size();
}

void row_model_reset(GListModel* model, std::size_t count)
{
    auto& rows = rows_of(model);
    std::size_t old = rows.size();
    std::for_each(rows.begin(), rows.end(), &drop);
    rows.assign(count, nullptr);
    changed(model, 0, old, count);
}

void row_model_permute(GListModel* model, const std::vector<std::size_t>& order)
{
    auto& rows = rows_of(model);
    if (order.size() != rows.size())
        return;
    std::vector<GObject*> next;
    next.reserve(rows.size());
    for (std::size_t from : order)
        next.push_back(rows[from]);
    // Only the span that moved is announced.
    std::size_t first = 0;
    while (first < rows.size() && order[first] == first)
        ++first;
    std::size_t end = rows.size();
    while (end > first && order[end - 1] == end - 1)
        --end;
    rows.swap(next);
    changed(model, first, end - first, end - first);
}

void row_model_insert(GListModel* model, std::size_t index)
{
    auto& rows = rows_of(model);
    index = std::min(index, rows.size());
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), nullptr);
    changed(model, index, 0, 1);
}

void row_model_remove(GListModel* model, std::size_t index)
{
    auto& rows = rows_of(model);
    if (index >= rows.size())
        return;
    drop(rows[index]);
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    changed(model, index, 1, 0);
}

void row_model_move(GListModel* model, std::size_t from, std::size_t to)
{
    auto& rows = rows_of(model);
    if (from >= rows.size() || to >= rows.size() || from == to)
        return;
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::size_t moved = order[from];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(from));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(to), moved);
    row_model_permute(model, order);
}

} // namespace zub_toolkit_gtk::lists
