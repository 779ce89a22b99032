// TControl and TWinControl: a control on what draws it, its place in its parent, and alignment.
#pragma once

#include <vector>

#include "vclcomponent.h"
#include "vclfont.h"

class TWinControl;
class TControlHook;
/// What draws a control (a widget, a window) and an event it receives: each implementation of
/// the controls (qt/, win32/) defines them for itself; to everything else they stay opaque.
class TNativeControl;
class TNativeEvent;

/// A visible control. It owns the widget that draws it (its native control); its parent (a
/// TWinControl) shows it and places it by its alignment. Deleting a control deletes its widget.
///
/// A kind of control may make its widget only when it is first needed (shown, placed, drawn or
/// asked for with GetNative): until then the control keeps its parent, alignment, visibility,
/// font and colour itself and hands them to the widget when it is made. A window may hold very
/// many such controls that are never shown, and a widget costs far more than its control.
class TControl : public TComponent {
 public:
  ~TControl() override;

  int GetLeft() const;
  int GetTop() const;
  int GetWidth() const;
  int GetHeight() const;
  void SetLeft(int left) { SetBounds(left, GetTop(), GetWidth(), GetHeight()); }
  void SetTop(int top) { SetBounds(GetLeft(), top, GetWidth(), GetHeight()); }
  void SetWidth(int width) { SetBounds(GetLeft(), GetTop(), width, GetHeight()); }
  void SetHeight(int height) { SetBounds(GetLeft(), GetTop(), GetWidth(), height); }
  /// Moves and sizes the control; an aligned control is then placed again by its parent.
  virtual void SetBounds(int left, int top, int width, int height);

  TAlign GetAlign() const { return align; }
  void SetAlign(TAlign newalign);

  /// The control's own visibility flag: a control inside a hidden parent stays Visible.
  bool GetVisible() const { return visible; }
  virtual void SetVisible(bool newvisible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool GetEnabled() const;
  void SetEnabled(bool enabled);

  TWinControl* GetParent() const { return parent; }
  virtual void SetParent(TWinControl* newparent);

  /// The text's font; changes apply at once.
  TFont* GetFont() { return &font; }
  const TFont* GetFont() const { return &font; }
  /// The background colour.
  TColor GetColor() const { return color; }
  virtual void SetColor(TColor newcolor);

  /// Runs OnClick, as a click of the user does.
  virtual void Click();

  /// Draws the control and its children as they look now into a PNG file at `path` (UTF-8);
  /// true when the file was written. Works on the offscreen platform too.
  bool SaveImageToPNG(const char* path) const;
  TNotifyEvent OnClick;

  /// The widget behind the control, for the implementation's own classes and tests (made now
  /// when it was still to be made); null once the toolkit deleted it.
  TNativeControl* GetNative() const;
  /// True when the widget exists, without making it.
  bool HasNative() const { return widget != nullptr; }
  /// True when the widget exists and it and every parent below `ancestor` are visible, so that
  /// it shows whenever `ancestor` does.
  bool IsVisibleIn(const TWinControl* ancestor) const;
  /// Widgets of controls alive now in the process, for checks that a window made no more
  /// than it needs.
  static long GetNativeCount();

 protected:
  /// Takes ownership of `widget`, which every control kind creates for itself.
  TControl(TComponent* owner, TNativeControl* widget);
  /// A control whose widget is made by MakeNative when it is first needed.
  struct WIDGETLATER {};
  TControl(TComponent* owner, WIDGETLATER);

  /// Makes the widget of a control built with WIDGETLATER (called once, when it is needed).
  virtual TNativeControl* MakeNative() { return nullptr; }
  /// The widget was just made and holds the control's parent, font and colour: the kind hands
  /// it the rest of its state. It is still hidden; the control's visibility follows.
  virtual void WidgetMade() {}
  /// The widget as it is, without making it: null while it is still to be made.
  TNativeControl* ExistingNative() const { return widget; }

  /// An event of the widget; true when the control consumed it.
  virtual bool HandleNativeEvent(TNativeEvent* event);
  /// The widget's size or place changed (from code or from the user).
  virtual void BoundsChanged() {}
  /// The font changed.
  virtual void FontChanged();

  /// Sets the widget's place and size without asking the parent to align again.
  void ApplyBounds(int left, int top, int width, int height);

 private:
  friend class TWinControl;
  friend class TControlHook;
  friend class TThread;
  void Clean();
  /// Makes a widget that is still to be made; the widget, or null.
  TNativeControl* Widget();
  void ApplyColor();

  // What each implementation (qt/, win32/) does to the widget itself; the rest of the control
  // is the same for both.
  /// Ties the widget just taken or made to the control (its events, its deletion), hidden.
  void NativeHook();
  /// Unties and deletes the widget of a control that is being deleted.
  void NativeRelease();
  /// Puts a widget just made into its parent's widget.
  void NativeAdopt(TNativeControl* parentwidget);
  /// Shows or hides the widget; `activate`: as SetVisible does, which may activate it.
  void NativeShow(bool shown, bool activate);
  /// Moves the existing widget into the widget of the control's new parent (none: out of any).
  void NativeReparent();

  TNativeControl* widget;
  /// The widget is still to be made (WIDGETLATER, not needed yet).
  bool widgetlater;
  /// SetColor or a font change happened; the widget takes them when it is made.
  bool colorset;
  bool fontset;
  TControlHook* hook;
  TWinControl* parent;
  TAlign align;
  bool visible;
  TColor color;
  TFont font;
};

/// A control that holds other controls and places its aligned children: top, bottom, left and
/// right ones along the edges in that order (each kind in the order they were put in), then
/// the client ones in what is left. Deleting it deletes its children.
class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  int GetControlCount() const { return static_cast<int>(controls.size()); }
  /// The child at an index from 0, or null outside the range.
  TControl* GetControl(int index) const;
  int GetClientWidth() const;
  int GetClientHeight() const;
  /// Places the aligned children again.
  void AlignControls();

 protected:
  TWinControl(TComponent* owner, TNativeControl* widget);
  TWinControl(TComponent* owner, WIDGETLATER later);
  void BoundsChanged() override { AlignControls(); }

 private:
  friend class TControl;
  void Clean();

  std::vector<TControl*> controls;
};
