#include "messenger/StopMessenger.h"

#include <memory>

#include "common/Application.h"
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

}  // namespace

void StopMessenger() {
  if (IsServiceRunning("", ServiceName) &&
      ShowMessageDialog(GetLangString(1202), dkInformation, Buttons({dbYes, dbNo}), 0) == mrYes) {
    WaitFormHolder holder(new TWaitForm(ApplicationWindow()));
    holder.form->Show();
    // Painted once before the service calls block this thread.
    ProcessMessages();
    if (!StopServiceAndSetManual("", ServiceName)) ShowPlainMessage(GetLangString(1203));
    holder.form->Close();
  }
  Sleep(100);
}

}  // namespace nmb
