#pragma once
// The stand-in host's command line: what to load, the connection's settings and what to do.
#include <cstdint>
#include <string>

namespace quillane {

enum class Mode { Connect, CreateProfile, ProfileDemo, Help };

// Steps of one connection, in the order the host calls them.
struct Steps {
    bool init = true;
    bool conf = true;
    bool creds = true;
    bool event = true;
    bool update = true;
};

struct HostOptions {
    Mode mode = Mode::Connect;
    std::string pluginPath;

    // CliPluginRecord settings; addresses in network byte order.
    uint32_t sourceAddr = 0;
    uint32_t gatewayAddr = 0;
    int authMethod = 2;
    bool useProfile = false;
    std::string profileName;
    int ph1DhGroup = 2;
    int pfsGroup = 0;
    std::string adminSocket;
    std::string script;
    std::string aux;
    bool verbose = false;

    // HostProposalRecord settings, read by the plug-in in profile mode.
    int proposalExchangeMode = 4;
    int proposalDhGroup = 2;
    int proposalPfsGroup = 0;

    Steps steps;
    int event = 4;
    std::string updateProfile;  // profile for the update step; defaults to profileName
    std::string blockOut;       // raw credential block goes here when set
    bool showConf = false;

    // --create-profile and --profile-demo.
    std::string targetProfile;
    std::string groupName;
    std::string gatewayIp;
    bool hasGatewayIp = false;
    std::string userName;
};

// Parses argv; on a bad command line prints the reason to standard error and returns false.
bool parse_options(int argc, char **argv, HostOptions &out);
void print_usage(const char *program);

}  // namespace quillane
