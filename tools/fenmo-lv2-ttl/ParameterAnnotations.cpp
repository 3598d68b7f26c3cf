#include "fenmo-lv2-ttl/ParameterAnnotations.h"

#include "params/ParameterIds.h"

namespace tamp::lv2
{
namespace
{
namespace id = tamp::params::id;

// The ratio has no unit of LV2's vocabulary; hosts that render units show "4.0:1".
constexpr const char* ratioUnit = "[ a units:Unit ; rdfs:label \"ratio\" ; units:symbol \":1\" ; "
                                  "units:render \"%.1f:1\" ]";

struct Annotation
{
    const char* paramId;
    const char* unit; // null: none
    bool logarithmic; // the VST3's range is skewed towards its start
    bool latencySetting; // not automatable: a change moves the reported latency
    const char* offValue = nullptr; // the end of the range that the VST3 shows as "Off"
};

// "hold" is skewed in the VST3 too, but starts at 0 ("Off"), which a logarithmic scale cannot
// reach; its default is that start either way.
constexpr Annotation annotations[] = {
    { id::threshold, "units:db", false, false },  { id::ratio, ratioUnit, true, false },
    { id::attack, "units:ms", true, false },      { id::release, "units:ms", true, false },
    { id::knee, "units:db", false, false },       { id::makeup, "units:db", false, false },
    { id::mix, "units:pc", false, false },        { id::colour, "units:pc", false, false },
    { id::schpf, "units:hz", true, false, "20" },       { id::hold, "units:ms", false, false },
    { id::range, "units:db", false, false, "60" },      { id::lookahead, "units:ms", false, true },
    { id::oversampling, nullptr, false, true },   { id::duckdepth, "units:pc", false, false },
    { id::ducklength, "units:pc", false, false },
};

juce::StringArray propertiesOf (const Annotation& a)
{
    juce::StringArray properties;
    if (a.unit != nullptr)
        properties.add (juce::String ("units:unit ") + a.unit);
    if (a.logarithmic)
        properties.add ("lv2:portProperty pprop:logarithmic");
    if (a.latencySetting)
        properties.add ("lv2:portProperty pprop:notAutomatic , pprop:expensive");
    if (a.offValue != nullptr)
        properties.add (juce::String ("lv2:scalePoint [ rdfs:label \"Off\" ; rdf:value ") + a.offValue + " ]");
    return properties;
}

juce::String annotationTtl (const Annotation& a)
{
    return juce::String ("plug:") + a.paramId + "\n\t" + propertiesOf (a).joinIntoString (" ;\n\t") + " .\n\n";
}
} // namespace

juce::String parameterAnnotationsTtl (const juce::String& pluginUri)
{
    juce::String ttl;
    ttl << "\n@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix plug:  <" << pluginUri << ":> .\n"
        << "@prefix pprop: <http://lv2plug.in/ns/ext/port-props#> .\n"
        << "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n"
        << "<" << pluginUri << "> a lv2:CompressorPlugin .\n\n";
    for (const auto& a : annotations)
        ttl << annotationTtl (a);
    return ttl;
}
} // namespace tamp::lv2

namespace tamp::lv2
{
juce::StringArray annotationProperties (const juce::String& paramId)
{
    for (const auto& a : annotations)
        if (paramId == a.paramId)
            return propertiesOf (a);
    return {};
}
} // namespace tamp::lv2
