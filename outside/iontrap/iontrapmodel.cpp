/*
 * Parses an ion-trap manifest into an iontrap::Analysis in two steps: vendorkit checks the text
 * against the magic line and the schema built once in TheSchema, then Interpret turns the checked
 * records into spectra, parameters and faults. Interpret also makes one check the schema cannot:
 * masses and intensities must agree in length when no count is stated. readAnalysis and
 * readAnalysisFile differ only in taking text or a path; both reset out first, so a failed read
 * leaves an empty Analysis. operations() supplies the fault names to both the schema and the
 * component's fault plan.
 */
#include "iontrapmodel.h"

#include <algorithm>

#include "vkfolder.h"

namespace iontrap {

namespace {

using vendorkit::FieldKind;
using vendorkit::ParseStatus;

const vendorkit::Schema& TheSchema()
{
    // Built in a function-local static, so it is constructed once, on first use, even with
    // concurrent callers.
    static const vendorkit::Schema schema = [] {
        vendorkit::Schema s;
        s.records.push_back({"analysis", {{"name", FieldKind::Text}}, 0, 1});
        vendorkit::RecordRule spectrum{"spectrum", {}, 0, INT32_MAX};
        // Interpret reads values[0], [1] and [2] of each "param" field, so that field must keep
        // three texts.
        spectrum.fields = {
            {"time", FieldKind::Number, true},
            {"level", FieldKind::Integer, true},
            {"masses", FieldKind::Array, true},
            {"intensities", FieldKind::Array, true},
            {"count", FieldKind::Integer},
            {"precursors", FieldKind::Array},
            {"precursor-count", FieldKind::Integer},
            {"param", FieldKind::Texts, false, true, 3},
        };
        s.records.push_back(std::move(spectrum));
        // Lets the manifest carry [fault] records for the operations listed in operations().
        s.withFaults(operations());
        return s;
    }();
    return schema;
}

}  // namespace

// Fifteen names. Each one is passed to plan->call by exactly one member in iontrapobjects.cpp, and
// FaultPlan is built from this list.
const std::vector<std::string>& operations()
{
    static const std::vector<std::string> ops = {
        "Analysis.Spectra", "Analysis.Open",       "Analysis.Name",       "Spectra.Count",
        "Spectra.Item",     "Spectrum.Data",       "Spectrum.Level",      "Spectrum.Time",
        "Spectrum.Precursors", "Spectrum.Parameters", "Parameters.Count", "Parameters.Item",
        "Parameter.Group",  "Parameter.Name",      "Parameter.Value",
    };
    return ops;
}

namespace {

ParseStatus Interpret(const vendorkit::Manifest& m, Analysis& out)
{
    // Fills a local and moves it into out only at the end, so returning a failure midway leaves
    // out as the caller reset it.
    Analysis a;
    if (const vendorkit::Record* r = m.find("analysis")) {
        // Kept apart from name, so an absent name (get_Name's E_FAIL) differs from an empty one.
        a.hasName = r->has("name");
        a.name = r->text("name");
    }
    for (const vendorkit::Record* r : m.all("spectrum")) {
        Spectrum sp;
        sp.seconds = r->number("time");
        sp.level = r->integer("level");
        sp.masses = r->array("masses");
        sp.intensities = r->array("intensities");
        sp.precursors = r->array("precursors");
        // Without a stated count, both arrays must hold one value a point:
        // a line cut short is damage, not a spectrum of another size.
        if (r->has("count")) {
            sp.count = r->integer("count");
        } else if (sp.masses.values.size() != sp.intensities.values.size()) {
            // For "masses 1 2" and "intensities 1" with no count, this reports the intensities
            // line with "[spectrum] with 2 masses and 1 intensities, and no "count"".
            return ParseStatus::failure(r->find("intensities")->line,
                                        "[spectrum] with " + std::to_string(sp.masses.values.size()) +
                                            " masses and " + std::to_string(sp.intensities.values.size()) +
                                            " intensities, and no \"count\"");
        } else {
            // Clamped to INT32_MAX so that the size fits the LONG the data call reports.
            sp.count = static_cast<LONG>(std::min<size_t>(sp.masses.values.size(), INT32_MAX));
        }
        // A stated "precursor-count" is taken as written; otherwise it is the number of precursor
        // values, clamped the same way.
        sp.precursorCount = r->has("precursor-count")
                                ? r->integer("precursor-count")
                                : static_cast<LONG>(std::min<size_t>(sp.precursors.values.size(), INT32_MAX));
        // Kept in manifest order, each as group, name and value.
        for (const vendorkit::Field* p : r->all("param"))
            sp.parameters.push_back(Parameter{p->values[0], p->values[1], p->values[2]});
        a.spectra.push_back(std::move(sp));
    }
    a.faults = vendorkit::manifestFaults(m);
    out = std::move(a);
    return ParseStatus();
}

}  // namespace

ParseStatus readAnalysis(std::string_view text, Analysis& out)
{
    out = Analysis();
    vendorkit::Manifest m;
    // Interpret only runs once the grammar, the magic line and the schema have passed; otherwise
    // their status is returned as is.
    const ParseStatus s = vendorkit::readManifest(text, kMagic, TheSchema(), m);
    return s.ok ? Interpret(m, out) : s;
}

ParseStatus readAnalysisFile(const std::string& path, Analysis& out)
{
    out = Analysis();
    vendorkit::Manifest m;
    // The same as readAnalysis, but vendorkit reads the file, so its file errors come back in the
    // status.
    const ParseStatus s = vendorkit::readManifestFile(path, kMagic, TheSchema(), m);
    return s.ok ? Interpret(m, out) : s;
}

}  // namespace iontrap
