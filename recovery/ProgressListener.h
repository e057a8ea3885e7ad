#pragma once

namespace recovery {

// Receives a recovery's progress: the maximum once, then one step before each copy. Called on
// the worker thread; an implementation hands the changes to the window thread in order.
class ProgressListener {
public:
    virtual ~ProgressListener() = default;
    virtual void setMaxValue(double maximum) = 0;
    virtual void incrementBy(double delta) = 0;
};

} // namespace recovery
