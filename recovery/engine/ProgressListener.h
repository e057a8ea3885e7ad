#pragma once

namespace recovery {

// Receives a recovery's progress: the maximum once, then steps that add up to one per file,
// each file's step before its copy. Called on the worker thread.
class ProgressListener {
public:
    virtual ~ProgressListener() = default;
    virtual void setMaxValue(double maximum) = 0;
    virtual void incrementBy(double delta) = 0;
};

} // namespace recovery
