#pragma once
// What the command-line client's exchange tests share: a home with the stand-in's socket and log
// in it, and the record the client sends with.
#include <gtest/gtest.h>

#include <string>

#include "cli/tessaline.h"
#include "tests/support/ipv4.h"
#include "tests/support/temp_home.h"

namespace tessa::test {

class ExchangeFixture : public ::testing::Test {
protected:
    TempHome home;
    std::string socketPath = home.file("admin.sock");
    std::string logPath = home.file("racoon.log");
    std::string adminPath = socketPath;  // where the record sends the client
    std::string script;                  // the connect script the record names

    // The record points into adminPath and script, so set them before asking for it.
    CliPluginRecord record(int verbose) {
        CliPluginRecord r{};
        r.sourceAddr = ipv4("192.0.2.10");
        r.gatewayAddr = ipv4("203.0.113.1");
        r.verbose = verbose;
        r.adminSocketPath = adminPath.data();
        r.script = script.data();
        return r;
    }
};

}  // namespace tessa::test
