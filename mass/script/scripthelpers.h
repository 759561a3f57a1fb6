// What every script object of the plug-in shares: the error thrower and
// its message table, the warning printer, the checks of numbers written to
// settings, the font reader, the bulk property assignment from a script
// object, the order of a change (every value read before the target is
// looked up), the one way objects are wrapped for scripts and the callee's
// class name.
//
// Scripts are user input: slots check their arguments and end with
// throwScriptError, whose value they return at once, so the script sees an
// exception with the table text (and " ( detail )") and the engine goes on.
#pragma once

#include <QPointer>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include <functional>

class QFont;
class QObject;

// The error codes of the message table.
enum TScriptError {
    ScriptUnknownError = 0,
    ScriptArgumentCount = 1,
    ScriptIncorrectArguments = 2,
    ScriptUnknownParameter = 3,
    ScriptInvalidValue = 4,
    ScriptInvalidObject = 5,
    ScriptFatalError = 6,
    ScriptMemoryError = 7,
};

// The table text of a code; "Unknown Error" for any code not in the table.
QString scriptErrorText(int code);

// Throws the table text (with " ( detail )" when the detail is not empty)
// in the context and answers what throwError answered; without a context
// it throws nothing and answers an invalid value.
QScriptValue throwScriptError(QScriptContext* context, int code, const QString& detail = QString());

// Calls the script's global "print" function, when there is one, with
// "Warning: " and the table text, a blank and the detail. Answers undefined
// (an invalid value without an engine); never throws.
QScriptValue printScriptWarning(QScriptEngine* engine, int code, const QString& detail);

// Refuses a value a setting cannot hold: throws code 4 with the setting
// and the value as the script gave it ("Invalid Parameter Value ( dbe.min
// = NaN )", a text in quotes) into the context, when there is one. The
// caller leaves the setting as it was.
void refuseScriptValue(QScriptContext* context, const QString& setting, const QScriptValue& value);
// The same for a number a setter was given: named as the script wrote it
// when the setter's argument is that number (the text "abc" that the
// engine made NaN), else as the number.
void refuseScriptNumber(QScriptContext* context, const QString& setting, double value);
// A value as a refusal names it: a text in double quotes, anything else as
// the script engine writes it (NaN, Infinity, 1e+300).
QString scriptValueText(const QScriptValue& value);

// Whether a number given for a setting is one the setting holds: finite,
// and within lowest to highest (for a whole-number setting, its whole part:
// the engine cuts the fraction). Anything else is refused as above.
enum TScriptNumberKind { ScriptRealNumber, ScriptWholeNumber };
bool scriptNumberFits(QScriptContext* context, const QString& setting, const QScriptValue& value, double lowest,
                      double highest, TScriptNumberKind kind);

// The checks of the setters of number-valued properties, by the type that
// holds the value. The engine converts what a script writes to the
// property's type first: a double keeps NaN and the infinities, a float
// turns what lies beyond its range into an infinity, an int cuts to 32
// bits (4294967297 is 1, NaN and the infinities 0), so scriptIntFits reads
// the number the script wrote from the context instead. Outside a script
// (no context) every value fits.
bool scriptDoubleFits(QScriptContext* context, const QString& setting, double value);
bool scriptFloatFits(QScriptContext* context, const QString& setting, double value);
bool scriptIntFits(QScriptContext* context, const QString& setting);

// The members of a script object that change a font: "family" (string),
// "size" (number, point size), "bold", "italic" and "underline"
// (booleans); a member that is missing or of another type changes
// nothing. Read apart from the font, since reading a member can run script
// code (a getter) that frees the record holding the font.
class TScriptFont {
public:
    // False, and "font.size" refused into the context, for a size no font
    // holds (not finite, or its whole part below 1 or beyond the int
    // range, which the conversion to a point size would wrap). Anything
    // but an object reads as no change.
    bool read(const QScriptValue& value, QScriptContext* context = nullptr);
    void applyTo(QFont& font) const;

private:
    QScriptValue m_family;
    QScriptValue m_size;
    QScriptValue m_bold;
    QScriptValue m_italic;
    QScriptValue m_underline;
};

// Both steps on one font: refused, the font stays as it was.
bool fontFromScriptObject(const QScriptValue& value, QFont& font, QScriptContext* context = nullptr);

// Sets every readable and writable property of the target (but
// "objectName") that the source object has, through the target's own
// setters with the engine's conversion. False, and nothing done, when the
// source is no object or the target or the engine is null. A setter that
// throws (a refused value) ends the assignment: the members after it stay
// as they were, and the script sees the error.
bool assignScriptProperties(const QScriptValue& source, QObject* target, QScriptEngine* engine);

// Every object the plug-in hands to a script is wrapped here. No script
// may free one (the plug-in or the host keeps using it, or the engine
// deletes it when it collects it), so deleteLater is left out; nor reach
// its Qt children by their names (each object hands out its children
// through its properties).
QScriptValue newScriptObject(QScriptEngine* engine, QObject* object, QScriptEngine::ValueOwnership ownership);

// The position a script number names in a list of count entries, or -1
// when it lies outside (NaN too). Compared as a number, so that a huge
// index never wraps into the list as its 32-bit value would; a fraction
// is cut toward 0 like the engine's integer conversion.
int scriptIndex(const QScriptValue& number, int count);

// A child object of a script object wrapped for the script (Qt ownership:
// the engine never deletes it) that keeps the script object it was read
// from, its owner's, alive: the child lives as long as its parent, and a
// script that keeps only the child must not lose it to the collector.
QScriptValue wrapChildObject(QScriptEngine* engine, QObject* child, const QScriptValue& holder);

// A child object a script object hands out, held through a guarded
// pointer. The engine's generic QObject functions (findChild) reach Qt
// children unguarded by newScriptObject, and a script may free one that
// way: the parent then makes it again instead of following a freed
// pointer.
template <class T>
class TScriptChild {
public:
    explicit TScriptChild(std::function<T*()> make) : m_make(std::move(make)), m_child(m_make()) {}

    T* get() const
    {
        if (!m_child)
            m_child = m_make();
        return m_child;
    }

private:
    std::function<T*()> m_make;
    mutable QPointer<T> m_child;
};

// The one order of every slot and setter that changes something a script
// can free meanwhile (a plot, its property records, the item, the item's
// dataset collections). Reading a script's value can run script code (a
// valueOf, a getter, the second reading of the number the script wrote by
// scriptIntFits and the refusals), and that code may delete the plot or
// the item or reopen the item's dataset. So `read` takes every script
// value into plain values first and answers whether they are taken (false
// once it threw a refusal); only then does `find` look the target up
// again, and `change` gets it from there, so nothing is held across script
// code. A target missing before the call (a stale object) changes nothing
// in silence; one gone while the values were read throws code 5 ("Invalid
// Object") and changes nothing; an exception the script's own code threw
// while read ends the call as it is. Answers whether `change` ran.
template <class Find, class Read, class Change>
bool changeAfterReading(QScriptContext* context, Find find, Read read, Change change)
{
    if (!find())
        return false;
    QScriptEngine* engine = context ? context->engine() : nullptr;
    const bool held = engine && engine->hasUncaughtException();
    if (!read() || (engine && !held && engine->hasUncaughtException()))
        return false;
    auto* target = find();
    if (!target) {
        throwScriptError(context, ScriptInvalidObject);
        return false;
    }
    change(*target);
    return true;
}

// For a change without script values to read.
inline bool scriptValuesTaken()
{
    return true;
}

// assignScriptProperties on a child object whose setters act on what
// `find` looks up, under the same rule: nothing for a target missing
// before, code 5 for one the members' reading freed (the child's setters
// themselves change nothing on a target gone).
template <class Find>
void assignAfterFinding(QScriptContext* context, Find find, const QScriptValue& source, QObject* child)
{
    if (!context || !find())
        return;
    QScriptEngine* engine = context->engine();
    assignScriptProperties(source, child, engine);
    // A setter's own error (a refusal) stands.
    if (!find() && !engine->hasUncaughtException())
        throwScriptError(context, ScriptInvalidObject);
}

// The "typename" of the called function, as text.
QString scriptCalleeTypeName(QScriptContext* context);
