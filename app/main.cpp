#include "CTeeDeskApp.h"

int main(int argc, char** argv)
{
    // Answered before anything asks for a display, so they work without one.
    if (const std::optional<int> status = CTeeDeskApp::AnswerWithoutWindow(argc, argv))
        return *status;
    CTeeDeskApp app(argc, argv);
    return app.Run();
}
