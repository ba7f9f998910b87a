#include <platform_shell/command_line.hpp>

#include <glib.h>

#include <filesystem>

#include <fmt/format.h>
#include <zub_base/owned.hpp>

namespace platform_shell {

std::optional<Answer> answer_command_line(const std::vector<std::string>& args, const std::string& version)
{
    gboolean new_window = FALSE;
    gboolean private_window = FALSE;
    gboolean show_version = FALSE;
    gboolean show_help = FALSE;
    // The options the running instance is handed: their names are the instance's actions.
    GOptionEntry entries[] = {
        { "new-window", 0, 0, G_OPTION_ARG_NONE, &new_window, "Open the addresses in a new window", nullptr },
        { "private-window", 0, 0, G_OPTION_ARG_NONE, &private_window, "Open the addresses in a private window",
          nullptr },
        { "version", 0, 0, G_OPTION_ARG_NONE, &show_version, "Show the program's version", nullptr },
        { "help", 'h', 0, G_OPTION_ARG_NONE, &show_help, "Show the options", nullptr },
        { nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr },
    };
    zub_base::Owned<GOptionContext, g_option_context_free> context(g_option_context_new("[ADDRESS…]"));
    // Help is answered here, not by an exit inside the parser.
    g_option_context_set_help_enabled(context.get(), FALSE);
    g_option_context_add_main_entries(context.get(), entries, nullptr);
    // The parser takes the entries it knows out of the array it is given.
    zub_base::Owned<char*, g_strfreev> strv(g_new0(char*, args.size() + 1));
    for (std::size_t i = 0; i < args.size(); ++i)
        strv.get()[i] = g_strdup(args[i].c_str());
    zub_base::Owned<GError, g_error_free> error;
    char** in_out = strv.release();
    bool parsed = g_option_context_parse_strv(context.get(), &in_out, zub_base::out(error));
    strv.reset(in_out);
    std::string program = args.empty() ? "velto" : std::filesystem::path(args[0]).filename().string();
    std::optional<Answer> answer;
    if (!parsed) {
        answer = Answer { 2,
                          {},
                          fmt::format("{}: {}\nRun “{} --help” to see the options.\n", program,
                                      error ? error->message : "the command line could not be read", program) };
    } else if (show_help) {
        zub_base::Owned<char, g_free> help(g_option_context_get_help(context.get(), TRUE, nullptr));
        answer = Answer { 0, help ? help.get() : "", {} };
    } else if (show_version) {
        answer = Answer { 0, fmt::format("Velto {}\n", version), {} };
    }
    return answer;
}

} // namespace platform_shell
