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
    if (!detail.isEmpty())
        message += QStringLiteral(" ( ") + detail + QStringLiteral(" )");
    return context->throwError(message);
}

QScriptValue printScriptWarning(QScriptEngine* engine, int code, const QString& detail)
{
    if (!engine)
        return QScriptValue();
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
    if (context && context->argumentCount() == 1) {
        const double given = context->argument(0).toNumber();
        if (given == value || (std::isnan(given) && std::isnan(value)))
            return context->argument(0);
    }
    return QScriptValue(value);
}

}  // namespace

QString scriptValueText(const QScriptValue& value)
{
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
    const double held = kind == ScriptWholeNumber ? std::trunc(number) : number;
    if (std::isfinite(number) && held >= lowest && held <= highest)
        return true;
    refuseScriptValue(context, setting, value);
    return false;
}

bool scriptDoubleFits(QScriptContext* context, const QString& setting, double value)
{
    return scriptNumberFits(context, setting, givenValue(context, value), -DBL_MAX, DBL_MAX, ScriptRealNumber);
}

bool scriptFloatFits(QScriptContext* context, const QString& setting, double value)
{
    return scriptNumberFits(context, setting, givenValue(context, value), -FLT_MAX, FLT_MAX, ScriptRealNumber);
}

bool scriptIntFits(QScriptContext* context, const QString& setting)
{
    if (!context || context->argumentCount() != 1)
        return true;
    return scriptNumberFits(context, setting, context->argument(0), INT_MIN, INT_MAX, ScriptWholeNumber);
}

bool fontFromScriptObject(const QScriptValue& value, QFont& font, QScriptContext* context)
{
    if (!value.isObject())
        return true;
    const QScriptValue size = value.property(QStringLiteral("size"));
    if (size.isNumber() &&
        !scriptNumberFits(context, QStringLiteral("font.size"), size, 1, INT_MAX, ScriptWholeNumber))
        return false;
    const QScriptValue family = value.property(QStringLiteral("family"));
    if (family.isString())
        font.setFamily(family.toString());
    if (size.isNumber())
        font.setPointSize(size.toInt32());
    const QScriptValue bold = value.property(QStringLiteral("bold"));
    if (bold.isBool())
        font.setWeight(bold.toBool() ? QFont::Bold : QFont::Normal);
    const QScriptValue italic = value.property(QStringLiteral("italic"));
    if (italic.isBool())
        font.setStyle(italic.toBool() ? QFont::StyleItalic : QFont::StyleNormal);
    const QScriptValue underline = value.property(QStringLiteral("underline"));
    if (underline.isBool())
        font.setUnderline(underline.toBool());
    return true;
}

bool assignScriptProperties(const QScriptValue& source, QObject* target, QScriptEngine* engine)
{
    if (!source.isValid() || source.isUndefined() || !source.isObject() || !target || !engine)
        return false;
    // An exception the engine held before is not one of these setters'.
    const bool held = engine->hasUncaughtException();
    const QMetaObject* meta = target->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        if (!property.isReadable() || !property.isWritable() || name == QLatin1String("objectName"))
            continue;
        const QScriptValue value = source.property(name);
        if (!value.isValid())
            continue;
        // Through a wrapper, so that the property's own setter runs with
        // the engine's conversion of the value.
        newScriptObject(engine, target, QScriptEngine::QtOwnership)
            .setProperty(name, value, QScriptValue::KeepExistingFlags);
        if (!held && engine->hasUncaughtException())
            break;
    }
    return true;
}

int scriptIndex(const QScriptValue& number, int count)
{
    const double value = number.toNumber();
    if (!(value > -1.0 && value < count))
        return -1;
    return static_cast<int>(value);
}

QString scriptCalleeTypeName(QScriptContext* context)
{
    if (!context)
        return QString();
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
    if (holder.isObject())
        value.setData(holder);
    return value;
}
