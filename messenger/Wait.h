// The wait form shown while the Messenger service is being stopped.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "skin/SkinComponents.h"
#include "ui/Component.h"
#include "ui/Controls.h"
#include "ui/Form.h"

namespace nmb {

class TWaitForm : public ui::Form {
 public:
  // owner: null for the application window.
  explicit TWaitForm(HWND owner = nullptr);

  ui::Label* Label1 = nullptr;
  TspSkinData* spSDWait = nullptr;
  TspDynamicSkinForm* spDynamicSkinForm1 = nullptr;
  ui::Timer* Timer1 = nullptr;

  void FormCreate();
  void FormShow();
  void Timer1Timer();

  // Lays the form out in its design sizes times dpi/96: client area,
  // Label1, every font and (through the form's dpi) the skin's caption,
  // frame and slices.
  void ScaleToDpi(int dpi);
};

// The wait form while it exists; null otherwise.
extern TWaitForm* WaitForm;

// Where errors raised while a form is created end up. By default they go to
// the debugger output only: the program shows no window for them.
using FormErrorHandler = std::function<void(const std::string& message)>;
void SetFormErrorHandler(FormErrorHandler handler);
void HandleFormError(const std::string& message);

}  // namespace nmb
