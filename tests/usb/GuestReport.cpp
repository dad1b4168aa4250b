/*
 * Lets one test program either run its gtest cases or, where gadgets cannot be made, turn the
 * result of one case from the gtest JSON report a guest left into this process's exit status.
 */
#include "GuestReport.h"

#include "UsbGadget.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace teedesk::test {

namespace {

int ReportFromGuest(const char* report)
{
    const char* results = std::getenv("TEEDESK_USB_RESULTS");
    const std::string filter = GTEST_FLAG_GET(filter);
    if (!results) {
        std::fprintf(stderr, "no gadgets here, and TEEDESK_USB_RESULTS does not name the guest's results\n");
        return 1;
    }
    const std::string path = std::string(results) + "/" + report + ".json";
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s is missing: the guest did not run (see the output of the test usb_guest)\n",
                     path.c_str());
        return 1;
    }
    // Parsing with exceptions off turns a truncated file into a discarded value instead of a
    // throw.
    const nlohmann::json outcome = nlohmann::json::parse(in, nullptr, false);
    if (outcome.is_discarded()) {
        std::fprintf(stderr, "%s is not a whole report: the guest stopped during the cases\n", path.c_str());
        return 1;
    }
    for (const auto& suite : outcome.value("testsuites", nlohmann::json::array()))
        for (const auto& test : suite.value("testsuite", nlohmann::json::array())) {
            // The filter must equal Suite.Name exactly, for example
            // RealStack.AUserWithoutAccessIsToldHowToGetIt; a wildcard filter matches no case and
            // ends in the did-not-run message.
            const std::string name = suite.value("name", "") + "." + test.value("name", "");
            if (name != filter)
                continue;
            std::printf("%s in the guest: %s, %s\n", name.c_str(), test.value("result", "").c_str(),
                        test.value("time", "").c_str());
            bool failed = false;
            for (const auto& failure : test.value("failures", nlohmann::json::array())) {
                std::printf("%s\n", failure.value("failure", "").c_str());
                failed = true;
            }
            // Zero only when the matching case lists no failures; each failure text is printed
            // first.
            return failed ? 1 : 0;
        }
    std::fprintf(stderr, "%s did not run in the guest\n", filter.c_str());
    return 1;
}

} // namespace

int RunOrReportFromGuest(const char* report)
{
    // Listing goes to RUN_ALL_TESTS even on the host, where gtest then prints the cases instead of
    // running them.
    if (GadgetsAvailable() || GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    return ReportFromGuest(report);
}

} // namespace teedesk::test
