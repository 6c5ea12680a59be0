// tessa-profile: wires the command line to the commands.
#include <cstdio>

#include "tools/tessa_profile/command_line.h"
#include "tools/tessa_profile/commands.h"
#include "tools/tessa_profile/exit_status.h"
#include "tools/tessa_profile/output.h"
#include "tools/tessa_profile/usage.h"

using namespace tessa::profile_tool;

int main(int argc, char **argv) {
    const ParseResult parsed = parse_command_line(argc, argv);
    if (!parsed.ok) {
        report("%s", parsed.error.c_str());
        print_usage_hint();
        return kExitUsage;
    }
    silence_xml_errors();
    const Invocation &inv = parsed.invocation;
    switch (inv.command) {
        case Command::Help: print_usage(stdout); return kExitOk;
        case Command::List: return run_list(inv);
        case Command::Show: return run_show(inv);
        case Command::Create: return run_create(inv);
        case Command::SetUser: return run_set_user(inv);
        case Command::Check: return run_check(inv);
    }
    return kExitUsage;
}
