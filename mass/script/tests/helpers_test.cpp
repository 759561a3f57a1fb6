// The shared helpers: the message table and thrower, the warning printer,
// the checks of numbers given for settings, the font reader and the bulk
// property assignment.
#include "scripttest.h"

#include <QFont>

#include "scripthelpers.h"
#include "tmasselemcompwrapper.h"

using namespace scripttest;

namespace {

// A native function that throws what its arguments name.
QScriptValue throwing(QScriptContext* context, QScriptEngine*)
{
    // The first argument is the error code as an int. A second argument, when given, becomes the
    // detail text; otherwise the detail is empty.
    const QString detail = context->argumentCount() > 1 ? context->argument(1).toString() : QString();
    return throwScriptError(context, context->argument(0).toInt32(), detail);
}

QScriptValue warning(QScriptContext* context, QScriptEngine* engine)
{
    // Passes the code and detail straight to the warning printer and answers what it returns.
    return printScriptWarning(engine, context->argument(0).toInt32(), context->argument(1).toString());
}

// fits(value, lowest, highest, whole): scriptNumberFits for a setting "s".
QScriptValue fits(QScriptContext* context, QScriptEngine*)
{
    // The fourth argument chooses whole or real checking. The bounds are read as plain numbers, so
    // Infinity may be given.
    return scriptNumberFits(context, QStringLiteral("s"), context->argument(0), context->argument(1).toNumber(),
                            context->argument(2).toNumber(),
                            context->argument(3).toBool() ? ScriptWholeNumber : ScriptRealNumber);
}


}  // namespace

using Helpers = ScriptTest;

// Codes 0 to 7 each have a message, and any other code, 8 or -1 here, gives Unknown Error. A
// non-empty detail is appended in parentheses, while an empty one adds nothing.
TEST_F(Helpers, MessageTable)
{
    engine->globalObject().setProperty("fail", engine->newFunction(throwing));
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"fail(0)", "Unknown Error"},
        {"fail(1)", "Number of arguments is incorrect."},
        {"fail(2)", "Incorrect Arguments"},
        {"fail(3)", "Unknown Parameter"},
        {"fail(4)", "Invalid Parameter Value"},
        {"fail(4, '')", "Invalid Parameter Value"},
        {"fail(4, 'The plot index is out of range')", "Invalid Parameter Value ( The plot index is out of range )"},
        {"fail(5)", "Invalid Object"},
        {"fail(6, 'Invalid chromatogram')", "Fatal Error ( Invalid chromatogram )"},
        {"fail(7)", "Memory Allocation Error"},
        {"fail(8)", "Unknown Error"},
        {"fail(-1, 'x')", "Unknown Error ( x )"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error(c.call), c.message) << c.call;
    // The script can catch it and goes on.
    EXPECT_EQ(run("var m; try { fail(2); } catch (e) { m = e.message; } m + '!'").toString(),
              "Incorrect Arguments!");
    // With no context nothing can be thrown, and an invalid value is returned.
    EXPECT_FALSE(throwScriptError(nullptr, 1, "x").isValid());
}

TEST_F(Helpers, NumbersASettingHolds)
{
    engine->globalObject().setProperty("fits", engine->newFunction(fits));
    // A refusal quotes the setting name and the value as the script would print it, with strings
    // in quotes. Whole numbers are cut toward zero before the range check, so 10.5 becomes 10 and
    // -0.9 becomes 0 and both fit, while real numbers are compared as given. Strings, booleans and
    // undefined go through number conversion: '7' and true fit, but 'seven' and undefined become
    // NaN. NaN and either infinity are refused even against infinite bounds.
    const struct {
        const char* call;
        const char* refusal;  // null: the number fits
    } cases[] = {
        {"fits(5, 0, 10, false)", nullptr},
        {"fits(10, 0, 10, false)", nullptr},
        {"fits(10.5, 0, 10, false)", "s = 10.5"},
        {"fits(10.5, 0, 10, true)", nullptr},  // the whole part, as the engine cuts it
        {"fits(-0.9, 0, 10, true)", nullptr},
        {"fits(-1, 0, 10, true)", "s = -1"},
        {"fits(NaN, -Infinity, Infinity, false)", "s = NaN"},
        {"fits(Infinity, -Infinity, Infinity, false)", "s = Infinity"},
        {"fits(-Infinity, -Infinity, Infinity, true)", "s = -Infinity"},
        {"fits(4294967297, -2147483648, 2147483647, true)", "s = 4294967297"},
        {"fits(2147483647.5, -2147483648, 2147483647, true)", nullptr},
        {"fits(-2147483649, -2147483648, 2147483647, true)", "s = -2147483649"},
        {"fits(1e300, -3.4028234663852886e38, 3.4028234663852886e38, false)", "s = 1e+300"},
        {"fits('7', 0, 10, false)", nullptr},
        {"fits('seven', 0, 10, false)", "s = \"seven\""},
        {"fits(undefined, 0, 10, false)", "s = undefined"},
        {"fits(true, 0, 10, true)", nullptr},
    };
    for (const auto& c : cases) {
        if (c.refusal) {
            EXPECT_EQ(error(c.call), QString("Invalid Parameter Value ( %1 )").arg(c.refusal)) << c.call;
        } else {
            EXPECT_TRUE(run(c.call).toBool()) << c.call;
        }
    }
    // Outside a script nothing is thrown; the answer stays.
    EXPECT_FALSE(scriptNumberFits(nullptr, "s", QScriptValue(qQNaN()), 0, 1, ScriptRealNumber));
    EXPECT_TRUE(scriptIntFits(nullptr, "s"));
    // 1e39 is beyond float range but within double range.
    EXPECT_FALSE(scriptFloatFits(nullptr, "s", 1e39));
    EXPECT_TRUE(scriptDoubleFits(nullptr, "s", 1e300));
}

TEST_F(Helpers, WarningsThroughPrint)
{
    engine->globalObject().setProperty("warn", engine->newFunction(warning));
    // print is replaced by a recorder of its argument count and its arguments joined by |.
    run("var printed = []; print = function () { printed.push(arguments.length + ':' + "
        "Array.prototype.join.call(arguments, '|')); }");
    EXPECT_TRUE(run("warn(3, 'colour')").isUndefined());
    // The warning is printed as two arguments: "Warning: " and the message followed by the detail
    // after a space.
    EXPECT_EQ(run("printed.join(';')").toString(), "2:Warning: |Unknown Parameter colour");

    // Without a global print function: nothing printed, undefined answered.
    run("delete print; printed = []");
    EXPECT_TRUE(run("warn(3, 'colour')").isUndefined());
    run("print = 5");
    EXPECT_TRUE(run("warn(3, 'colour')").isUndefined());
    EXPECT_EQ(run("printed.length").toInt32(), 0);
    // Without an engine nothing is printed and an invalid value comes back.
    EXPECT_FALSE(printScriptWarning(nullptr, 3, "x").isValid());
}

TEST_F(Helpers, FontsAndPropertyAssignmentAsOneTable)
{
    // Each case starts from a copy of this Sans 12 normal font, so the table shows which members
    // changed it.
    QFont base("Sans");
    base.setPointSize(12);
    base.setWeight(QFont::Normal);
    struct FontCase {
        const char* source;
        QString family;
        int size;
        int weight;
        bool italic;
        bool underline;
        bool refused = false;
    };
    // Only members of the right type apply: a string family, a numeric size cut to its whole part,
    // and booleans for the styles. Inherited members count. A non-object changes nothing and still
    // answers true. A refused size answers false and leaves the whole font as it was, even members
    // listed before it; 0.5 is refused because it cuts to 0.
    const FontCase fonts[] = {
        {"({family: 'Serif'})", "Serif", 12, QFont::Normal, false, false},
        {"({size: 20})", "Sans", 20, QFont::Normal, false, false},
        {"({size: 20.7})", "Sans", 20, QFont::Normal, false, false},
        {"({size: '20'})", "Sans", 12, QFont::Normal, false, false},
        // A size no font holds leaves the whole font (4294967297 would be 1).
        {"({family: 'Serif', size: 4294967297, bold: true})", "Sans", 12, QFont::Normal, false, false, true},
        {"({size: NaN})", "Sans", 12, QFont::Normal, false, false, true},
        {"({size: 0.5})", "Sans", 12, QFont::Normal, false, false, true},
        {"({size: -20})", "Sans", 12, QFont::Normal, false, false, true},
        {"({bold: true})", "Sans", 12, QFont::Bold, false, false},
        {"({bold: 1})", "Sans", 12, QFont::Normal, false, false},
        {"({italic: true, underline: true})", "Sans", 12, QFont::Normal, true, true},
        {"({italic: 'yes', underline: 0, family: 3})", "Sans", 12, QFont::Normal, false, false},
        {"Object.create({family: 'Mono', bold: true})", "Mono", 12, QFont::Bold, false, false},
        {"'Serif'", "Sans", 12, QFont::Normal, false, false},
        {"undefined", "Sans", 12, QFont::Normal, false, false},
        {"null", "Sans", 12, QFont::Normal, false, false},
    };
    for (const FontCase& c : fonts) {
        QFont font = base;
        EXPECT_EQ(fontFromScriptObject(run(c.source), font), !c.refused) << c.source;
        EXPECT_EQ(font.family(), c.family) << c.source;
        EXPECT_EQ(font.pointSize(), c.size) << c.source;
        EXPECT_EQ(font.weight(), c.weight) << c.source;
        EXPECT_EQ(font.italic(), c.italic) << c.source;
        EXPECT_EQ(font.underline(), c.underline) << c.source;
    }
    QFont bold = base;
    bold.setWeight(QFont::Bold);
    // bold: false turns an existing bold font back to normal rather than leaving it bold.
    fontFromScriptObject(run("({bold: false})"), bold);
    EXPECT_EQ(bold.weight(), QFont::Normal);

    struct AssignCase {
        const char* source;
        bool answer;
        int number;
        const char* text;
        bool flag;
        const char* objectName;
    };
    // The target's objectName and read-only fixed are never written, and unknown names are
    // skipped. Inherited members apply, 12 becomes "12", and anything that is not an object
    // answers false.
    const AssignCase assigns[] = {
        {"({number: 5, text: 'a', flag: true})", true, 5, "a", true, "target"},
        {"({objectName: 'other', number: 3})", true, 3, "t", false, "target"},
        {"({fixed: 3, unknown: 4})", true, 1, "t", false, "target"},
        {"Object.create({number: 9})", true, 9, "t", false, "target"},
        {"({text: 12})", true, 1, "12", false, "target"},
        {"({})", true, 1, "t", false, "target"},
        {"5", false, 1, "t", false, "target"},
        {"'number'", false, 1, "t", false, "target"},
        {"undefined", false, 1, "t", false, "target"},
        {"null", false, 1, "t", false, "target"},
    };
    for (const AssignCase& c : assigns) {
        AssignTarget target;
        target.setObjectName("target");
        target.writes = 0;
        EXPECT_EQ(assignScriptProperties(run(c.source), &target, engine.get()), c.answer) << c.source;
        EXPECT_EQ(target.number(), c.number) << c.source;
        EXPECT_EQ(target.text(), c.text) << c.source;
        EXPECT_EQ(target.flag(), c.flag) << c.source;
        EXPECT_EQ(target.objectName(), c.objectName) << c.source;
        EXPECT_EQ(target.fixed(), 7) << c.source;
    }
    AssignTarget target;
    EXPECT_FALSE(assignScriptProperties(QScriptValue(), &target, engine.get()));
    EXPECT_FALSE(assignScriptProperties(run("({number: 5})"), nullptr, engine.get()));
    EXPECT_FALSE(assignScriptProperties(run("({number: 5})"), &target, nullptr));
    // None of the three refused calls wrote anything: an invalid value, a null target and a null
    // engine each answer false first.
    EXPECT_EQ(target.writes, 0);
    // Wrong types go through the engine's conversion, never a crash.
    EXPECT_TRUE(assignScriptProperties(run("({number: {a: 1}, text: [1, 2], flag: 'x'})"), &target, engine.get()));

    // A setter that refuses its value ends the assignment there: the
    // members before it are set, those after it are not.
    TMassElementConstraintWrapper constraint{TKSElementConstraint(L"C", 0, 10)};
    // The call still answers true, but the refusal is left on the engine as an uncaught exception;
    // symbol was set, while min and max were not.
    EXPECT_TRUE(assignScriptProperties(run("({symbol: 'N', min: 4294967297, max: 5})"), &constraint, engine.get()));
    ASSERT_TRUE(engine->hasUncaughtException());
    EXPECT_EQ(engine->uncaughtException().property("message").toString(),
              "Invalid Parameter Value ( min = 4294967297 )");
    // Cleared so the error does not carry into later scripts of the test.
    engine->clearExceptions();
    EXPECT_EQ(constraint.constraint(), TKSElementConstraint(L"N", 0, 10));
}

// scriptCalleeTypeName reads the called function's typename property. It is empty while that
// property is unset, and empty for a null context.
TEST_F(Helpers, CalleeTypeName)
{
    QScriptValue f = engine->newFunction([](QScriptContext* context, QScriptEngine*) {
        return QScriptValue(scriptCalleeTypeName(context));
    });
    engine->globalObject().setProperty("f", f);
    EXPECT_EQ(run("f()").toString(), "");
    f.setProperty("typename", "MassItem");
    EXPECT_EQ(run("f()").toString(), "MassItem");
    EXPECT_EQ(scriptCalleeTypeName(nullptr), "");
}

