#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// One exception type per message the program can show. what() is the message exactly as the
// error box shows it, before the box appends its full stop. A failed save is told in the
// window's words instead (save_failure.h).

class EEngineError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A world coordinate too large (or not a number) to round for the screen.
class EInvalidOp : public EEngineError
{
public:
    EInvalidOp()
        : EEngineError("Invalid floating point operation")
    { }
};

// "'text" followed by rest. Built by appending: GCC 12 warns falsely (-Wrestrict) on
// "'" + std::string(text) + rest.
inline std::string Quoted(std::string_view text, std::string_view rest)
{
    std::string message;
    message.reserve(1 + text.size() + rest.size());
    message.append(1, '\'').append(text).append(rest);
    return message;
}

// A value beyond the range of a 64-bit float.
class EOverflow : public EEngineError
{
public:
    EOverflow()
        : EEngineError("Floating point overflow")
    { }
};

// A text that is not a number; carries the text as it was converted.
class EFloatConvertError : public EEngineError
{
public:
    explicit EFloatConvertError(std::string_view text)
        : EEngineError(Quoted(text, "' is not a valid floating point value"))
    { }
};

// A point-file header that is not an integer. The reader catches it itself, so no box shows it.
class EIntConvertError : public EEngineError
{
public:
    explicit EIntConvertError(std::string_view text)
        : EEngineError(Quoted(text, "' is not a valid integer value"))
    { }
};

// A line asked for through two points that are one and the same.
class EUndefinedLine : public EEngineError
{
public:
    EUndefinedLine()
        : EEngineError("Точки совпадают: прямая через них не задана")
    { }
};

// The inverse of a map that flattens the plane (determinant 0).
class ESingularMatrix : public EEngineError
{
public:
    ESingularMatrix()
        : EEngineError("Произведение вырождено (определитель 0): обратного преобразования нет")
    { }
};
