/*
 * Static accessors through which the launcher tests read a LaunchHealthNoticeView's private
 * members and run its private methods. Most take the view as an argument; dialogOpen() and Click()
 * go through the registered instance, so Click() needs one to exist.
 */
#pragma once
// Reaches the health notice view's private state, for every launcher test.
#include "Launch/LaunchHealthNoticeView.h"

struct LaunchHealthNoticeViewAccess {
    using View = LaunchHealthNoticeView;
    static View* instance() { return View::s_instance.get(); }
    static bool IsInstance(View& v) { return View::s_instance == korel::RefTo(&v); }
    static korel::GameObject* root(View& v) { return v._root.get(); }
    static korel::Canvas* canvas(View& v) { return v._canvas.get(); }
    static korel::CanvasGroup* group(View& v) { return v._healthCanvasGroup.get(); }
    static bool fading(View& v) { return v._fadeRoutine.valid(); }
    static bool pressed(View& v) { return v._alterButtonPressed; }
    static const char* desc() { return View::DescText; }
    static void BuildView(View& v) { v.BuildView(); }
    static korel::RoutineHandle Fade(View& v, float target, float duration)
    {
        // Started on the view itself, with the handle going to the caller and not into
        // _fadeRoutine.
        return v.StartRoutine(v.FadeHealthAlpha(target, duration));
    }
    static void SetEditorFields(View& v, korel::Ref<korel::Font> f, korel::Ref<korel::Sprite> s)
    {
        v._font = f;
        v._alterBgSprite = v._alterTitleBarSprite = v._alterButtonSprite = s;
    }
    // The retry dialog of the current view.
    static bool dialogOpen()
    {
        auto* v = instance();
        // False without a view, and also when the dialog's object was destroyed before its view.
        return v && v->_alterRoot.alive() && v->_alterRoot->activeSelf();
    }
    static void Click() { instance()->OnAlterConfirmClicked(); }
};
