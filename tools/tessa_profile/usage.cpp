/*
 * Prints the tool's fixed texts: the full help goes to the stream the caller picks, so it can
 * serve as requested output or as an error, while the short hint goes to standard error.
 */
#include "tools/tessa_profile/usage.h"

namespace tessa::profile_tool {

void print_usage(std::FILE *out) {
    // One literal, joined from its pieces by the compiler, so each line carries its own \n. fputs
    // does no formatting: a percent sign added here would print as it stands. Descriptions start
    // in one column; a command too long for it, such as show, has its description on the next
    // line.
    std::fputs(
        "Usage: tessa-profile COMMAND [ARGUMENTS]\n"
        "Works on the vendor profiles in ~/.quillane/vendorprofiles of the user who runs it\n"
        "(the home directory from the password database).\n"
        "\n"
        "Commands:\n"
        "  list                      every profile with its group name, gateway address and\n"
        "                            last user name; unreadable profiles are flagged\n"
        "  show NAME [--reveal [--force]]\n"
        "                            one profile, the group password masked; --reveal decodes\n"
        "                            it, only to a terminal unless --force is given\n"
        "  create NAME --group GROUP [--gateway ADDRESS] [--password-stdin] [--force]\n"
        "                            write a new profile; the group password is read from the\n"
        "                            terminal with echo off, or with --password-stdin from the\n"
        "                            first line of standard input; --force replaces an\n"
        "                            existing profile\n"
        "  set-user NAME USER        store USER as the last user name of the profile\n"
        "  check [NAME]              check that each profile (or NAME) parses, has a vendor\n"
        "                            root, a decodable group password of at most 55 bytes and\n"
        "                            mode 0600\n"
        "  help, --help              this text\n"
        "\n"
        "The group password is never taken from the command line.\n"
        "\n"
        "Exit status: 0 success, 1 a check failed or input was refused, 2 usage error.\n",
        out);
}

void print_usage_hint() { std::fputs("Try 'tessa-profile --help'.\n", stderr); }

}  // namespace tessa::profile_tool
