#pragma once

#include "plugin/clap_abi.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

// One parameter as the plug-in describes it, with the path a user names it
// by: "module/name" when the plug-in gives a module, else the name.
struct ParamListing {
    clap_param_info info;
    std::string path;

    bool stepped() const { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }
};

// The parameters of one plug-in instance, found by name and given values from
// text, all through the plug-in's "clap.params". Main thread.
class ParamCatalog {
public:
    ParamCatalog(const clap_plugin& plugin, const clap_plugin_params& params);

    const std::vector<ParamListing>& all() const { return params_; }

    // By id (decimal, or hexadecimal after 0x), by path, or by a name or
    // trailing part of a path that one parameter alone has; case ignored.
    // Throws a RenderError naming the nearest names, or the candidates of a
    // name two share.
    const ParamListing& find(std::string_view key) const;

    // The host value of a text: one of the parameter's own texts (a stepped
    // option, a named value), or a number with or without one of its units,
    // read by the plug-in's text_to_value. Throws a RenderError for text it
    // does not know and for a value outside the parameter's range.
    double valueOfText(const ParamListing& param, std::string_view text) const;

    // The plug-in's display text of a host value.
    std::string textOf(const ParamListing& param, double value) const;

    // The suffixes the plug-in shows after numbers ("st", "%"), in order of
    // first appearance across the range; and the texts that are no numbers
    // (options and named values).
    std::vector<std::string> unitsOf(const ParamListing& param) const;
    std::vector<std::string> wordsOf(const ParamListing& param) const;

private:
    // The paths of the parameters whose path or name is nearest a mistyped key.
    std::vector<std::string> nearestPaths(std::string_view key) const;
    // The texts at evenly spread host values across the range.
    std::vector<std::string> sampledTexts(const ParamListing& param) const;

    const clap_plugin& plugin_;
    const clap_plugin_params& table_;
    std::vector<ParamListing> params_;
};

// The number a text begins with (sign, digits, point, exponent) and the
// length it takes; length 0 when it begins with none.
struct LeadingNumber {
    double value = 0.0;
    std::size_t length = 0;
};
LeadingNumber leadingNumber(std::string_view text);

} // namespace zelvane
