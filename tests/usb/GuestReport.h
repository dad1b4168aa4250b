#pragma once
// The main of a real-stack test program. Where gadgets can be made (in the guest, as root) it
// runs the cases; elsewhere (ctest on the host, one case per run) it reports what the case named
// by --gtest_filter did in the guest, from the gtest report REPORT.json the guest left in
// $TEEDESK_USB_RESULTS.

namespace teedesk::test {

int RunOrReportFromGuest(const char* report);

} // namespace teedesk::test
