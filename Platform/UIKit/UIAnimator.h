#pragma once
// Runs the view animations: interpolates presentation values between a start and an end,
// eases them in and out, and calls completions when every animation of a block has ended.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class UIView;

enum UIViewAnimationCurve { UIViewAnimationCurveEaseInOut, UIViewAnimationCurveEaseIn, UIViewAnimationCurveEaseOut, UIViewAnimationCurveLinear };

// 0..1 progress mapped through the curve.
double UIViewAnimationCurveValue(UIViewAnimationCurve curve, double t);

class UIAnimator {
public:
    // The frame loop's of the moment (UIFrameLoop::current(), the application's).
    static UIAnimator& shared();

    // Advances every running animation to now: views redraw, ended animations settle on their
    // end values, and completions of finished blocks are called (finished = true).
    void tick();
    bool hasRunningAnimations() const;
    // Ends every animation at once (finished = true), including those the completions start,
    // up to a bound that stops endless chains.
    void finishAll();

    // A custom animation: step(progress 0..1 after the curve) each frame, then completion.
    // Used by the toolkit for what is not a frame or an alpha (scroll deceleration, wheels).
    void addCustomAnimation(double duration, UIViewAnimationCurve curve, std::function<void(double)> step,
                            std::function<void(bool finished)> completion = {});

    // Used by UIView: a group is an animation block; its completion runs when its last animation ends.
    struct Group {
        std::function<void(bool)> completion;
        int running = 0;
        bool anyInterrupted = false;
        bool closed = false;  // the block has returned: no more animations join
    };
    void registerView(const std::shared_ptr<UIView>& view);
    void groupAnimationEnded(const std::shared_ptr<Group>& group, bool finished);
    // Blocks that changed nothing animatable still complete, at the next tick.
    void closeGroup(const std::shared_ptr<Group>& group);
    // Used by UIView: the animation blocks open now, innermost last, and whether changes animate.
    struct BlockContext {
        double duration;
        double delay;
        UIViewAnimationCurve curve;
        std::shared_ptr<Group> group;
    };
    std::vector<BlockContext>& openBlocks() { return openBlocks_; }
    bool& animationsEnabled() { return animationsEnabled_; }

private:
    struct Custom {
        double start;
        double duration;
        UIViewAnimationCurve curve;
        std::function<void(double)> step;
        std::function<void(bool)> completion;
    };
    void settle(bool finishNow);

    std::vector<std::weak_ptr<UIView>> views_;
    std::vector<Custom> customs_;
    std::vector<std::shared_ptr<Group>> pendingGroups_;
    std::vector<BlockContext> openBlocks_;
    bool animationsEnabled_ = true;
};
