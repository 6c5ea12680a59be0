// Profiles that carry a document type declaration or entities. The store never writes a DTD, and
// an entity left in the tree is expanded each time its text is taken, so a small file could make
// a read take hundreds of megabytes: any DTD, and any entity other than the predefined five, makes
// the profile unreadable through the store's usual messages, before anything is expanded.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/nortel_core.h"
#include "core/profile_store.h"
#include "tests/core/error_sink_stub.h"
#include "tests/core/profile_store_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_home.h"

#if defined(__SANITIZE_ADDRESS__)
#define TESSA_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSA_TEST_ASAN 1
#endif
#endif

namespace {

namespace store = tessa::test::profile_store;
using tessa::test::read_file;
using tessa::test::TempHome;
using tessa::test::write_file;
using Messages = std::vector<std::string>;

constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>\n";

std::string vendor(const std::string &groupName) {
    return "<vendor vendorname=\"nortel\">\n  <groupname>" + groupName +
           "</groupname>\n  <grouppasswd>07a1b2c3</grouppasswd>\n</vendor>\n";
}

struct Outcome {
    int read, update;
    std::string groupName;
    Messages readErrors, updateErrors;
};

Outcome read_and_update(const std::string &path) {
    const store::ReadResult read = store::read_cli(path);
    const store::UpdateResult updated = store::update(path, "bob");
    return {read.result, updated.result, read.groupName, read.errors, updated.errors};
}

TEST(ProfileStoreEntities, ADocumentTypeOrAnEntityMakesTheProfileUnreadable) {
    TempHome home;
    // An external subset that would define the entity, on the local disk: no network is needed
    // to be tempted to load it.
    const std::string dtd = home.file("vendor.dtd");
    write_file(dtd, "<!ENTITY e \"from the external subset\">\n", 0644);
    const struct {
        const char *name;
        std::string content;
    } rows[] = {
        {"internal subset defining an entity", std::string(kDeclaration) +
                                                   "<!DOCTYPE vendor [<!ENTITY e \"expanded\">]>\n" + vendor("&e;")},
        {"internal subset, entity unused",
         std::string(kDeclaration) + "<!DOCTYPE vendor [<!ENTITY e \"expanded\">]>\n" + vendor("plain")},
        {"internal subset without entities",
         std::string(kDeclaration) + "<!DOCTYPE vendor [<!ELEMENT vendor ANY>]>\n" + vendor("plain")},
        {"document type without a subset", std::string(kDeclaration) + "<!DOCTYPE vendor>\n" + vendor("plain")},
        {"external SYSTEM subset", std::string(kDeclaration) + "<!DOCTYPE vendor SYSTEM \"" + dtd + "\">\n" +
                                       vendor("&e;")},
        {"external PUBLIC subset", std::string(kDeclaration) + "<!DOCTYPE vendor PUBLIC \"-//x//y//EN\" \"" + dtd +
                                       "\">\n" + vendor("plain")},
        {"parameter entity declaring the entity",
         std::string(kDeclaration) + "<!DOCTYPE vendor [<!ENTITY % p \"<!ENTITY e 'nested'>\"> %p;]>\n" +
             vendor("&e;")},
        {"external parameter entity",
         std::string(kDeclaration) + "<!DOCTYPE vendor [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]>\n" + vendor("&e;")},
        {"external general entity", std::string(kDeclaration) +
                                        "<!DOCTYPE vendor [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n" +
                                        vendor("&x;")},
        {"undefined entity, no DTD", std::string(kDeclaration) + vendor("a&undefined;b")},
        {"undefined entity in an attribute",
         std::string(kDeclaration) + "<vendor vendorname=\"&e;\"><groupname>g</groupname></vendor>\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = home.profile("office");
        write_file(path, row.content);
        const Outcome o = read_and_update(path);
        EXPECT_EQ(o.read, -1);
        EXPECT_EQ(o.groupName, "keep-g");
        EXPECT_EQ(o.readErrors, Messages{"Could not XML parse the profile"});
        EXPECT_EQ(o.update, -1);
        EXPECT_EQ(o.updateErrors, Messages{"Could not parse the XML profile"});
        EXPECT_EQ(read_file(path), row.content) << "the update rewrote it";
    }
}

TEST(ProfileStoreEntities, PredefinedEntitiesAndCharacterReferencesStillRead) {
    TempHome home;
    const std::string path = home.profile("office");
    write_file(path, std::string(kDeclaration) + vendor("a&amp;b&lt;c&gt;d&quot;e&apos;f&#65;&#x42;"));
    const Outcome o = read_and_update(path);
    EXPECT_EQ(o.read, 0);
    EXPECT_EQ(o.groupName, "a&b<c>d\"e'fAB");
    EXPECT_TRUE(o.readErrors.empty());
    EXPECT_EQ(o.update, 0);
    char g[128] = "", p[128] = "", u[128] = "";
    ASSERT_EQ(nortel_read_profile(path.c_str(), g, p, u), 0);
    EXPECT_STREQ(g, "a&b<c>d\"e'fAB");
    EXPECT_STREQ(u, "bob");
}

// An entity bomb that fits the profile bound: 7 KB, an entity of 1,000 characters referred to 500
// times by a second one, which the group name refers to 1,500 times; expanded it asks for about
// 750 MB. A plain profile of the same size is read first, then the entity profile, in a child
// whose address space is bounded, so that a regression fails (the allocation is refused) instead
// of taking the machine's memory; the growth of the peak resident size is checked too, which also
// works where the address space cannot be bounded.
TEST(ProfileStoreEntities, AnEntityBombIsRefusedWithoutGrowingThePeakMemory) {
    TempHome home;
    const std::string bomb = home.profile("bomb");
    const auto repeated = [](const std::string &text, int times) {
        std::string s;
        for (int i = 0; i < times; ++i) s += text;
        return s;
    };
    write_file(bomb, std::string(kDeclaration) + "<!DOCTYPE vendor [<!ENTITY a \"" + std::string(1000, 'A') +
                         "\"><!ENTITY b \"" + repeated("&a;", 500) + "\">]>\n" + vendor(repeated("&b;", 1500)));
    const std::string plain = home.profile("plain");
    const std::string bombBytes = read_file(bomb);
    write_file(plain, std::string(kDeclaration) + vendor(std::string(bombBytes.size() - 110, 'g')));
    ASSERT_GT(bombBytes.size(), 7000u);
    ASSERT_LT(bombBytes.size(), 8192u) << "the bomb must pass the size bound to reach the parse";

    constexpr long kAllowedGrowthKb = 48 * 1024;
    const auto child = tessa::test::run_in_child(
        [&] {
#ifndef TESSA_TEST_ASAN
            // The sanitizer's shadow memory needs a huge address space; elsewhere bound it.
            long pages = 0;
            if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
                if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                std::fclose(statm);
            }
            const rlim_t bound = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{128} << 20);
            const rlimit limit{bound, bound};
            if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) return 10;
#endif
            char g[128] = "keep-g", p[128] = "", u[128] = "";
            if (nortel_read_profile(plain.c_str(), g, p, u) != 0) return 11;
            rusage before{};
            ::getrusage(RUSAGE_SELF, &before);
            std::snprintf(g, sizeof g, "keep-g");
            tessa::test::clear_error_messages();
            const int read = nortel_read_profile(bomb.c_str(), g, p, u);
            const int update = nortel_profile_update_user(bomb.c_str(), "bob");
            rusage after{};
            ::getrusage(RUSAGE_SELF, &after);
            if (read != -1 || std::string(g) != "keep-g") return 1;
            if (update != -1) return 2;
            if (tessa::test::error_messages() !=
                Messages{"Could not XML parse the profile", "Could not parse the XML profile"})
                return 3;
            if (after.ru_maxrss - before.ru_maxrss > kAllowedGrowthKb) return 4;
            return 0;
        },
        {}, 120);
    EXPECT_TRUE(child.exited) << "signal " << child.signal;
    EXPECT_EQ(child.exitCode, 0) << "1: the read, 2: the update was not refused, 3: messages, 4: the peak memory grew";
    EXPECT_EQ(read_file(bomb), bombBytes);
}

}  // namespace
