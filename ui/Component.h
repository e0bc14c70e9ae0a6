// Things a form owns: every component belongs to exactly one form, which
// frees it, in the reverse order of creation, when the form goes.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "ui/Graphics.h"

namespace nmb {
namespace ui {

class Form;

class Component {
 public:
  explicit Component(Form& owner) : owner_(owner) {}
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  Form& Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }

  // Hooks that let a component take part in the form's window. Owned
  // components are asked in component order; the first that handles a call
  // ends it.
  // Paints the form's background (and any frame or caption drawn inside
  // the client area); return true when nothing else should be filled.
  virtual bool PaintFormBackground(HDC dc, const RECT& client) {
    (void)dc;
    (void)client;
    return false;
  }
  // Paints over the form after its own controls are drawn.
  virtual void PaintFormOverlay(HDC dc, const RECT& client) {
    (void)dc;
    (void)client;
  }
  // Sees every message of the form's window first; return true and set
  // `result` to answer it instead of the form.
  virtual bool FormMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    (void)message;
    (void)wParam;
    (void)lParam;
    (void)result;
    return false;
  }

 private:
  Form& owner_;
  std::string name_;
};

// Base of the components that draw a form's frame and caption. The language
// font is applied to its caption font along with the form's own.
class SkinFormComponent : public Component {
 public:
  explicit SkinFormComponent(Form& owner) : Component(owner) {}
  Font DefCaptionFont;
};

// Calls its handler every Interval milliseconds while enabled and while its
// form's window exists. Runs on the form's thread, from the message loop.
class Timer : public Component {
 public:
  explicit Timer(Form& owner);
  ~Timer() override;

  UINT Interval() const { return interval_; }
  void SetInterval(UINT milliseconds);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::function<void()> OnTimer;

  // The form's window calls this for its WM_TIMER messages.
  bool HandleTimerMessage(UINT_PTR id);

 private:
  void Restart();
  UINT interval_ = 1000;
  bool enabled_ = true;
  UINT_PTR id_ = 0;
  bool running_ = false;
};

}  // namespace ui
}  // namespace nmb
