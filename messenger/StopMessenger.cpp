#include "messenger/StopMessenger.h"

#include <memory>

#include "common/Application.h"
#include "common/Interaction.h"
#include "common/Log.h"
#include "localization/NMBUnicodeMisc.h"
#include "localization/TntDialogs.h"
#include "messenger/Wait.h"
#include "messenger/messenger.h"

namespace nmb {

namespace {

const char ServiceName[] = "Messenger";

// Keeps the form variable pointing at the form exactly while it exists, and
// frees the form on every way out.
struct WaitFormHolder {
  std::unique_ptr<TWaitForm> form;
  explicit WaitFormHolder(TWaitForm* made) : form(made) { WaitForm = made; }
  ~WaitFormHolder() {
    form.reset();
    WaitForm = nullptr;
  }
};

bool AskToStop() {
  // A system service is not changed without a person's answer: where
  // nobody can see the question, it counts as answered No.
  if (!MayShowWindow("Messenger question (text 1202)")) {
    Log("Messenger question counted as answered No: the service is left as it is");
    return false;
  }
  Log("dialog shown: information, text 1202, buttons Yes and No");
  const TModalResult answer = ShowMessageDialog(GetLangString(1202), dkInformation, Buttons({dbYes, dbNo}), 0);
  Log("dialog answered: ", answer, answer == mrYes ? " (Yes)" : answer == mrNo ? " (No)" : " (closed)");
  return answer == mrYes;
}

}  // namespace

void StopMessenger() {
  if (IsServiceRunning("", ServiceName) && AskToStop()) {
    // Someone answered, so the station is visible; the form asks all the
    // same, as every window does, and the stop goes ahead without it.
    WaitFormHolder holder(MayShowWindow("wait form") ? new TWaitForm(ApplicationWindow()) : nullptr);
    if (holder.form) {
      holder.form->Show();
      Log("wait form shown");
      // Painted once before the service calls block this thread.
      ProcessMessages();
    }
    if (!StopServiceAndSetManual("", ServiceName) && MayShowWindow("plain message (text 1203)")) {
      Log("dialog shown: plain message, text 1203");
      ShowPlainMessage(GetLangString(1203));
      Log("dialog answered");
    }
    if (holder.form) {
      holder.form->Close();
      Log("wait form closed");
    }
  }
  Sleep(100);
}

}  // namespace nmb
