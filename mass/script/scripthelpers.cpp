/*
 * Turns script errors into exceptions or printed warnings, and checks numbers and font members
 * that scripts write to settings. The range checks go through scriptNumberFits. When a value is
 * refused, refuseScriptValue names it as the script gave it, with givenValue recovering the
 * written argument from the context. Font members are read into TScriptFont first and applied to a
 * QFont in a separate step, so a failed read leaves the font unchanged. Properties are assigned
 * through a fresh newScriptObject wrapper, so each target setter runs with the engine's own
 * conversion.
 */
#include "scripthelpers.h"

#include <QFont>
#include <QMetaProperty>
#include <QScriptContext>
#include <QScriptEngine>

#include <cfloat>
#include <climits>
#include <cmath>

QString scriptErrorText(int code)
{
    // Code 0 and any unlisted code fall to the default text.
    switch (code) {
    case ScriptArgumentCount: return QStringLiteral("Number of arguments is incorrect.");
    case ScriptIncorrectArguments: return QStringLiteral("Incorrect Arguments");
    case ScriptUnknownParameter: return QStringLiteral("Unknown Parameter");
    case ScriptInvalidValue: return QStringLiteral("Invalid Parameter Value");
    case ScriptInvalidObject: return QStringLiteral("Invalid Object");
    case ScriptFatalError: return QStringLiteral("Fatal Error");
    case ScriptMemoryError: return QStringLiteral("Memory Allocation Error");
    default: return QStringLiteral("Unknown Error");
    }
}

QScriptValue throwScriptError(QScriptContext* context, int code, const QString& detail)
{
    if (!context)
        return QScriptValue();
    QString message = scriptErrorText(code);
    // For example, code 4 with detail "left = 5" gives "Invalid Parameter Value ( left = 5 )".
    if (!detail.isEmpty())
        message += QStringLiteral(" ( ") + detail + QStringLiteral(" )");
    return context->throwError(message);
}

QScriptValue printScriptWarning(QScriptEngine* engine, int code, const QString& detail)
{
    if (!engine)
        return QScriptValue();
    // "print" is looked up on every call, so a script that removes or replaces it changes or
    // silences the warning.
    QScriptValue print = engine->globalObject().property(QStringLiteral("print"));
    if (print.isFunction()) {
        print.call(QScriptValue(), QScriptValueList{QScriptValue(QStringLiteral("Warning: ")),
                                                    QScriptValue(scriptErrorText(code) + QLatin1Char(' ') + detail)});
    }
    return engine->undefinedValue();
}

namespace {

// The value as the script wrote it, when the setter's argument is that
// value (a text converted to NaN is named as the text); else the number.
QScriptValue givenValue(QScriptContext* context, double value)
{
    // Only a one-argument call can be matched, because otherwise it is unclear which argument
    // produced the value.
    if (context && context->argumentCount() == 1) {
        const double given = context->argument(0).toNumber();
        // NaN never equals NaN, so two NaNs are matched explicitly. A script that wrote "abc" to a
        // double setter is therefore named "abc", not NaN.
        if (given == value || (std::isnan(given) && std::isnan(value)))
            return context->argument(0);
    }
    return QScriptValue(value);
}

}  // namespace

QString scriptValueText(const QScriptValue& value)
{
    // Quoting tells the text "5" apart from the number 5 in a refusal.
    return value.isString() ? QLatin1Char('"') + value.toString() + QLatin1Char('"') : value.toString();
}

void refuseScriptValue(QScriptContext* context, const QString& setting, const QScriptValue& value)
{
    throwScriptError(context, ScriptInvalidValue, setting + QStringLiteral(" = ") + scriptValueText(value));
}

void refuseScriptNumber(QScriptContext* context, const QString& setting, double value)
{
    refuseScriptValue(context, setting, givenValue(context, value));
}

bool scriptNumberFits(QScriptContext* context, const QString& setting, const QScriptValue& value, double lowest,
                      double highest, TScriptNumberKind kind)
{
    const double number = value.toNumber();
    // A whole-number setting is checked on its truncated value: 2147483647.9 becomes 2147483647
    // and fits INT_MAX, while 0.9 becomes 0 and fails a lowest of 1.
    const double held = kind == ScriptWholeNumber ? std::trunc(number) : number;
    // The finite check comes first because the infinities would otherwise pass a comparison with
    // an infinite bound.
    if (std::isfinite(number) && held >= lowest && held <= highest)
        return true;
    refuseScriptValue(context, setting, value);
    return false;
}

bool scriptDoubleFits(QScriptContext* context, const QString& setting, double value)
{
    // The bounds are ±DBL_MAX, so in effect this refuses only NaN and the infinities.
    return scriptNumberFits(context, setting, givenValue(context, value), -DBL_MAX, DBL_MAX, ScriptRealNumber);
}

bool scriptFloatFits(QScriptContext* context, const QString& setting, double value)
{
    // A float bound refuses finite doubles beyond FLT_MAX, such as 1e39.
    return scriptNumberFits(context, setting, givenValue(context, value), -FLT_MAX, FLT_MAX, ScriptRealNumber);
}

bool scriptIntFits(QScriptContext* context, const QString& setting)
{
    // With no context or several arguments, there is no single written value to check.
    if (!context || context->argumentCount() != 1)
        return true;
    return scriptNumberFits(context, setting, context->argument(0), INT_MIN, INT_MAX, ScriptWholeNumber);
}

bool TScriptFont::read(const QScriptValue& value, QScriptContext* context)
{
    *this = TScriptFont();
    // A non-object leaves every member invalid, so applyTo changes nothing.
    if (!value.isObject())
        return true;
    // Each member read once: a getter answers what it answers now.
    const QScriptValue size = value.property(QStringLiteral("size"));
    // Only a numeric size is range-checked. A size of any other type is stored, but applyTo
    // ignores it.
    if (size.isNumber() &&
        !scriptNumberFits(context, QStringLiteral("font.size"), size, 1, INT_MAX, ScriptWholeNumber))
        return false;
    m_size = size;
    m_family = value.property(QStringLiteral("family"));
    m_bold = value.property(QStringLiteral("bold"));
    m_italic = value.property(QStringLiteral("italic"));
    m_underline = value.property(QStringLiteral("underline"));
    return true;
}

void TScriptFont::applyTo(QFont& font) const
{
    // Only members of their type: converting these runs no script code.
    if (m_family.isString())
        font.setFamily(m_family.toString());
    // The earlier check keeps this within 1 to INT_MAX, so toInt32 does not wrap.
    if (m_size.isNumber())
        font.setPointSize(m_size.toInt32());
    if (m_bold.isBool())
        font.setWeight(m_bold.toBool() ? QFont::Bold : QFont::Normal);
    if (m_italic.isBool())
        font.setStyle(m_italic.toBool() ? QFont::StyleItalic : QFont::StyleNormal);
    if (m_underline.isBool())
        font.setUnderline(m_underline.toBool());
}

bool fontFromScriptObject(const QScriptValue& value, QFont& font, QScriptContext* context)
{
    TScriptFont members;
    // On a refused size, applyTo is never called and the font stays as it was.
    if (!members.read(value, context))
        return false;
    members.applyTo(font);
    return true;
}

bool assignScriptProperties(const QScriptValue& source, QObject* target, QScriptEngine* engine)
{
    if (!source.isValid() || source.isUndefined() || !source.isObject() || !target || !engine)
        return false;
    // An exception the engine held before is not one of these setters'.
    const bool held = engine->hasUncaughtException();
    // A getter of the source may free the target (findChild, deleteLater
    // and a dialog's event loop): the assignment ends with it.
    const QPointer<QObject> guard(target);
    const QMetaObject* meta = target->metaObject();
    // The guard is tested before each property and again after each getter, so a freed target
    // stops the loop.
    for (int i = 0; i < meta->propertyCount() && guard; ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (!property.isReadable() || !property.isWritable() || name == QLatin1String("objectName"))
            continue;
        const QScriptValue value = source.property(name);
        // A property the source lacks reads as invalid and leaves that target property untouched.
        if (!value.isValid())
            continue;
        if (!guard)
            break;
        // Through a wrapper, so that the property's own setter runs with
        // the engine's conversion of the value.
        newScriptObject(engine, target, QScriptEngine::QtOwnership)
            .setProperty(name, value, QScriptValue::KeepExistingFlags);
        // If an exception was already pending, a new one cannot be told apart, so the loop
        // continues.
        if (!held && engine->hasUncaughtException())
            break;
    }
    // The result is true even when the loop stopped early.
    return true;
}

int scriptIndex(const QScriptValue& number, int count)
{
    const double value = number.toNumber();
    // With count 3: 2.7 gives 2, -0.5 gives 0 (the cast truncates toward zero), while 3, -1 and
    // NaN give -1.
    if (!(value > -1.0 && value < count))
        return -1;
    return static_cast<int>(value);
}

QString scriptCalleeTypeName(QScriptContext* context)
{
    if (!context)
        return QString();
    // The result is empty text when the callee has no "typename" property.
    return context->callee().property(QStringLiteral("typename")).toString();
}

QScriptValue newScriptObject(QScriptEngine* engine, QObject* object, QScriptEngine::ValueOwnership ownership)
{
    return engine->newQObject(object, ownership,
                              QScriptEngine::ExcludeDeleteLater | QScriptEngine::ExcludeChildObjects);
}

QScriptValue wrapChildObject(QScriptEngine* engine, QObject* child, const QScriptValue& holder)
{
    QScriptValue value = newScriptObject(engine, child, QScriptEngine::QtOwnership);
    // Holding the owner in the wrapper's data keeps the owner reachable for as long as the child
    // wrapper lives.
    if (holder.isObject())
        value.setData(holder);
    return value;
}
