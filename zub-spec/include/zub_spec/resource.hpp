#pragma once

// Named resources and the files that hold them: raster and vector images,
// asset folders and files, and the staged outlines of the built-in symbols.
// Every lookup reads the environment and the file system afresh. A name is
// relative to its roots and never leaves them: names with "..", absolute
// names and links that lead out of a root find nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <zub_base/fd.hpp>
#include <zub_base/result.hpp>
#include <zub_base/unique_function.hpp>
#include <zub_spec/symbol.hpp>

namespace zub_spec::resource {

struct ImageKind;
struct VectorKind;
struct FontKind;

// The name of a resource of one kind; it displays as its text exactly.
template <class Kind>
class Name {
public:
    Name() = default;
    explicit Name(std::string text) : m_text(std::move(text)) {}

    // An image name with a vector name's text.
    static Name from(const Name<VectorKind>& vector)
        requires std::is_same_v<Kind, ImageKind>
    {
        return Name(vector.text());
    }

    const std::string& text() const { return m_text; }
    friend bool operator==(const Name&, const Name&) = default;

private:
    std::string m_text;
};

using ImageName = Name<ImageKind>; // a raster image
using VectorName = Name<VectorKind>; // a vector image
using FontFamily = Name<FontKind>;

// An asset folder, such as the folder of a local web site.
struct AssetDir {
    std::string name;

    // name + "/" + relative without its leading "/" characters.
    std::string join(std::string_view relative) const;
    friend bool operator==(const AssetDir&, const AssetDir&) = default;
};

// The bytes of one resource, in a buffer it owns. Immutable; releasing it
// frees the buffer.
class Resource {
public:
    struct Storage;

    // Takes the vector over (shrunk to its length) without copying.
    static Resource from_vec(std::vector<std::uint8_t> bytes);
    Resource(Resource&&) noexcept;
    Resource& operator=(Resource&&) noexcept;
    ~Resource();

    std::span<const std::uint8_t> bytes() const { return { m_data, m_size }; }
    std::size_t size() const { return m_size; }
    // The only operation that copies.
    std::vector<std::uint8_t> to_vec() const;
    // Copies from `offset` into the start of `destination`; answers the count
    // (0 at or past the end).
    std::size_t read_at(std::size_t offset, std::span<std::uint8_t> destination) const;

private:
    friend std::optional<Resource> default_open(std::string_view name);
    Resource(std::unique_ptr<Storage> storage, const std::uint8_t* data, std::size_t size);

    std::unique_ptr<Storage> m_storage;
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

// What a lookup found, held open. The descriptor holds the very entry that
// was judged to lie inside its root, so a name swapped or linked there later
// is never read in its place: read a file through `read`, and open below a
// folder with `open_beneath`. `path` says where it was found (as joined, or
// canonical for a folder); opening it again by that name undoes the guard.
struct Found {
    enum class Kind { File, Folder, Other };

    std::filesystem::path path;
    // Open for reading when a file, for lookups when a folder, O_PATH otherwise.
    zub_base::Fd fd;
    Kind kind = Kind::Other;

    // The whole file through the descriptor; none for a folder, on a read
    // error, or when it does not fit in memory.
    std::optional<std::vector<std::uint8_t>> read() const;
};

// Why `open_beneath` found nothing.
enum class BeneathError {
    Missing, // nothing there
    Outside, // the name, or a link on the way, leads out of the folder
};

// `relative` below a found folder (the empty name is the folder itself),
// every step of it, links included, kept below that folder as it is held.
zub_base::Result<Found, BeneathError> open_beneath(const Found& folder, std::string_view relative);

// The first existing entry (file or folder, links followed) for the name in
// the asset roots, as joined: $ZUB_ASSET_ROOT, $ZUB_PIECE_ASSET_ROOT, then
// "../Resources/assets", "Resources/assets" and "assets" beside the executable.
std::optional<Found> resolve_resource_path(std::string_view name);
std::optional<Found> resolve_asset_file(std::string_view name);
// The canonical path of the first folder for the name in the asset roots; the
// empty name finds the first existing root.
std::optional<Found> resolve_asset_dir(std::string_view name);

// The file of a raster image: each name (the name, then its weight alias) in
// each image root, and for a name without extension each image extension.
std::optional<Found> resolve_image_file(std::string_view name);
// The SVG file of a vector image, then that of its weight alias.
std::optional<Found> resolve_vector_svg(std::string_view name);
// The vector geometry file (".xamlgeom") of a vector image, then that of its alias.
std::optional<Found> resolve_vector_xaml(std::string_view name);

// The name without a "__light" or "__bold" ending, when that leaves a name.
std::optional<std::string> weight_alias(std::string_view name);

// An SVG file of the symbol's outline, written once into the process's
// private temporary folder; none without an outline or when writing fails.
std::optional<std::filesystem::path> stage_symbol_svg(Symbol symbol);

using Opener = zub_base::UniqueFunction<std::optional<Resource>(std::string_view name)>;
// Installs the process-wide opener; a later one is ignored. Answers whether
// this call installed it.
bool set_resource_opener(Opener opener);
// The named file of the asset roots, read into memory of its own (never a
// mapping of the file, which would fault if the file were truncated). The
// file is opened once and judged by what was opened, so a link swapped in
// meanwhile cannot lead out of the root.
std::optional<Resource> default_open(std::string_view name);
// Through the installed opener, or `default_open` when none is installed.
std::optional<Resource> open_resource(std::string_view name);

} // namespace zub_spec::resource
