#include "CTeeDeskApp.h"

#ifdef TEEDESK_SCREENSHOTS
#include "Screenshots.h"
#endif

int main(int argc, char** argv)
{
#ifdef TEEDESK_SCREENSHOTS
    const CTeeDeskApp::ScreenshotTaker screenshots = TakeScreenshots;
#else
    const CTeeDeskApp::ScreenshotTaker screenshots = nullptr;
#endif
    // Answered before anything asks for a display, so they work without one.
    if (const std::optional<int> status = CTeeDeskApp::AnswerWithoutWindow(argc, argv, screenshots))
        return *status;
    CTeeDeskApp app(argc, argv, screenshots);
    return app.Run();
}
