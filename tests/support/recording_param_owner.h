#pragma once

#include "params/param.h"
#include "params/param_owner.h"
#include "params/registries.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace zelvane::test {

// A parameter owner that records, in order, what the parameters tell it: the
// host hooks as "range <index> <value>", "gesture <index> <0|1>" and
// "stepped <index> <value>", and each queued page message as "queue <key
// path>" together with the message's bytes.
class RecordingParamOwner : public ParamOwner {
public:
    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> pathMessages;

    RecordingParamOwner();

    void queuePathMessage(ParamRange& param) override;
    void queuePathMessage(ParamStepped& param) override;

    void clear();
};

// Parameters of one effect bound to a recording owner, as the web-UI layer
// binds them, with the host list built so that every field has its index.
template <class Params>
struct BoundParams : RecordingParamOwner {
    Params params;
    std::deque<HostParamRecord> hostList;

    BoundParams() {
        KeyPathRegistry keyPaths(this);
        params.state(keyPaths);
        HostParamRegistry hostParams(hostList);
        params.state(hostParams);
    }
};

std::string joinedKeyPath(const std::vector<std::string>& keys);

} // namespace zelvane::test
