// quillane-cli: the host's command-line client, as far as the plug-in sees it.
#include <cstdio>

#include "host/cli/connection.h"
#include "host/cli/options.h"
#include "host/cli/plugin_loader.h"
#include "host/cli/profile_tools.h"

int main(int argc, char **argv) {
    // Line by line, so the plug-in's lines and ours stay in order when stdout is a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    quillane::HostOptions options;
    if (!quillane::parse_options(argc, argv, options)) {
        std::fprintf(stderr, "quillane-cli: see --help\n");
        return 2;
    }
    if (options.mode == quillane::Mode::Help) {
        quillane::print_usage(argv[0]);
        return 0;
    }
    quillane::PluginApi api;
    if (!quillane::load_plugin(options.pluginPath, api)) return 2;
    switch (options.mode) {
    case quillane::Mode::CreateProfile: return quillane::run_create_profile(api, options);
    case quillane::Mode::ProfileDemo: return quillane::run_profile_demo(api, options);
    default: return quillane::run_connection(api, options);
    }
}
