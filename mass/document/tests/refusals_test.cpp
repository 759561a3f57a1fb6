// What the user reads when an analysis is refused: the composition
// constraints the calculator cannot search, each field named with its
// value, and the adducts the matcher would pass by, each entry named with
// why. Every case is first checked to be refused by the core library
// itself, with the element table the host program reads.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cmath>
#include <functional>
#include <limits>

#include "tmasselementcomposition.h"
#include "tmassmoleculematch.h"

namespace {

const TKSElementTable& refusalsTable()
{
    static TKSElementTable table;
    if (table.isEmpty()) {
        EXPECT_TRUE(table.initialize(elementTableFilePath().toStdWString()));
    }
    return table;
}

const QString kUnsearchable =
    "The elemental composition was not computed: the constraints cannot be searched with %1.";

}  // namespace

TEST(RefusedComposition, NamesEachFieldItCannotUse)
{
    const TKSElementTable& table = refusalsTable();
    ASSERT_FALSE(table.isEmpty());
    const double mz = 195.0877;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(TKSCompositionConstraints&)> spoil;
        QString named;
    };
    const Case cases[] = {
        {"adduct the table cannot spell", [](auto& c) { c.setAdduct(L"Qq"); },
         "the adduct \"Qq\", which the element table cannot spell"},
        {"element the table lacks",
         [](auto& c) { c.setElementConstraints({TKSElementConstraint(L"C", 0, 10), TKSElementConstraint(L"Xq", 0, 2)}); },
         "the element \"Xq\", which the element table lacks"},
        {"minimum above maximum",
         [](auto& c) { c.setElementConstraints({TKSElementConstraint(L"C", 0, 10), TKSElementConstraint(L"N", 12, 10)}); },
         "the counts 12 to 10 of the element \"N\""},
        {"negative count", [](auto& c) { c.setElementConstraints({TKSElementConstraint(L"C", -1, 10)}); },
         "the counts -1 to 10 of the element \"C\""},
        {"count past 100,000", [](auto& c) { c.setElementConstraints({TKSElementConstraint(L"H", 0, 100001)}); },
         "the counts 0 to 100001 of the element \"H\""},
        {"element listed twice",
         [](auto& c) {
             c.setElementConstraints(
                 {TKSElementConstraint(L"C", 0, 10), TKSElementConstraint(L"H", 0, 20), TKSElementConstraint(L"C", 1, 2)});
         },
         "the element \"C\" listed twice"},
        {"no element", [](auto& c) { c.setElementConstraints({}); }, "no element listed"},
        {"negative tolerance", [](auto& c) { c.setTolerance(-5); }, "the tolerance -5 ppm"},
        {"tolerance not a number",
         [&](auto& c) {
             c.setUseToleranceInDa(true);
             c.setTolerance(nan);
         },
         "the tolerance nan Da"},
        {"DBE range upside down",
         [](auto& c) {
             c.setDBEMinimum(20);
             c.setDBEMaximum(-0.5f);
         },
         "the DBE range 20 to -0.5"},
        {"charge beyond 100", [](auto& c) { c.setChargeState(150); }, "the charge state 150"},
        {"fitness threshold not a number", [](auto& c) { c.setFitnessThreshold(std::nanf("")); },
         "the fitness threshold nan"},
        {"two fields at once",
         [](auto& c) {
             c.setAdduct(L"Hx");
             c.setChargeState(-101);
         },
         "the charge state -101; the adduct \"Hx\", which the element table cannot spell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKSCompositionConstraints constraints = defaultCompositionConstraints();
        c.spoil(constraints);
        TKSCompositionCalculator calculator;
        calculator.setConstraints(constraints);
        calculator.setElementTable(&table);
        ASSERT_FALSE(calculator.compute(mz)) << "the library searches these";
        EXPECT_EQ(compositionFailureText(calculator, &table, mz), kUnsearchable.arg(c.named));
    }

    // What is neither named nor unsearchable keeps its own sentences.
    TKSCompositionConstraints wide = defaultCompositionConstraints();
    wide.setUseToleranceInDa(true);
    wide.setTolerance(5000);
    TKSCompositionCalculator calculator;
    calculator.setConstraints(wide);
    calculator.setElementTable(&table);
    ASSERT_FALSE(calculator.compute(mz));
    EXPECT_TRUE(compositionFailureText(calculator, &table, mz).contains("would pass its bounds"));
    EXPECT_TRUE(compositionFailureText(calculator, nullptr, mz).contains("no element table is loaded"));
}

TEST(RefusedMatch, NamesEachAdductItCannotUse)
{
    const TKSElementTable& table = refusalsTable();
    ASSERT_FALSE(table.isEmpty());
    using Spec = TKSMoleculeMatcher2::CIonSpec;
    struct Case {
        const char* what;
        std::vector<Spec> positive;
        std::vector<Spec> negative;
        QString named;  // empty: usable
    };
    const Case cases[] = {
        {"the defaults", {Spec(L"H+", L"")}, {Spec(L"", L"H+")}, ""},
        {"usable lists", {Spec(L"Na+", L"H2O"), Spec(L"2H+", L"")}, {Spec(L"Cl-", L"")}, ""},
        {"a typo", {Spec(L"Hx+", L"")}, {Spec(L"", L"H+")},
         "the positive adduct \"Hx+\" (the element table cannot spell \"Hx+\")"},
        {"a loss the table cannot spell", {Spec(L"Na+", L"Xy")}, {},
         "the positive adduct \"Na+\" with the loss \"Xy\" (the element table cannot spell \"Xy\")"},
        {"of the other polarity", {Spec(L"H+", L"")}, {Spec(L"Na+", L"")},
         "the negative adduct \"Na+\" (it makes positive ions)"},
        {"negative among the positive", {Spec(L"H+", L""), Spec(L"", L"H+")}, {},
         "the positive adduct \"\" with the loss \"H+\" (it makes negative ions)"},
        {"no charge", {Spec(L"H2O", L"")}, {}, "the positive adduct \"H2O\" (it carries no charge)"},
        {"an empty entry", {}, {Spec(L"", L"")}, "the negative adduct \"\" (it carries no charge)"},
        {"every entry named, in list order", {Spec(L"Hx+", L""), Spec(L"K+", L"")}, {Spec(L"K+", L"")},
         "the positive adduct \"Hx+\" (the element table cannot spell \"Hx+\"); the negative adduct \"K+\" (it "
         "makes positive ions)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TKSMoleculeMatcher2 matcher;
        matcher.setAdducts(c.positive, c.negative);
        TKSMoleculeMatcher2 withTable;
        withTable.setElementTable(&table);
        ASSERT_EQ(withTable.setAdducts(c.positive, c.negative), c.named.isEmpty()) << "what the library uses";
        const QString text = moleculeMatchRefusalText(matcher, &table);
        if (c.named.isEmpty())
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
        else
            EXPECT_EQ(text, "The molecules were not matched: the matcher cannot use " + c.named + ".");
        // Without a table the caller says that itself.
        EXPECT_TRUE(moleculeMatchRefusalText(matcher, nullptr).isEmpty());
        const TKSElementTable none;
        EXPECT_TRUE(moleculeMatchRefusalText(matcher, &none).isEmpty());
    }
}
