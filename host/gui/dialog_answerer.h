#pragma once
// A scripted run has nobody to click: the plug-in's modal message dialogs are answered for them.

namespace tessa::host {

// From now on every message dialog that is shown is printed ("host: dialog ...") and closed as
// soon as the main loop that waits for it runs, as if its Close button had been clicked.
void answer_message_dialogs();

}  // namespace tessa::host
