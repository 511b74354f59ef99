#pragma once

#include "params/cbor_writer.h"
#include "params/param.h"

namespace zelvane {

// The entries of a parameter's page object, without the map head and break
// its caller writes. Range: "value", "$type", "name", "defaultValue", "text",
// "textUnits", "gesture", "rangeUnit". Stepped: "value", "$type", "low",
// "high", "name", "text". The parameter must be bound (it has a description).
// The value is read once when the object begins; when another thread changed
// it (or the gesture) by the end, the owner's hooks run and the parameter
// queues its page message, so the page learns the later value.
void writePageEntries(CborWriter& out, ParamRange& param);
void writePageEntries(CborWriter& out, ParamStepped& param);

// Two values differ when they compare unequal and neither is NaN: a NaN never
// counts as a change, and -0.0 equals 0.0.
inline bool rangeValuesDiffer(double a, double b) { return a < b || a > b; }

} // namespace zelvane
