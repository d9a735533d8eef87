#pragma once

// A value or the text of the error that kept it from being had.

#include <optional>
#include <string>
#include <utility>

template <typename T>
class Result {
public:
    Result(T value)
        : value(std::move(value))
    {
    }
    static Result Failure(std::string error)
    {
        Result result;
        result.error = std::move(error);
        return result;
    }

    bool Ok() const { return value.has_value(); }
    explicit operator bool() const { return Ok(); }
    const T& Value() const { return *value; }
    const T& operator*() const { return *value; }
    const T* operator->() const { return &*value; }
    const std::string& Error() const { return error; }

private:
    Result() = default;
    std::optional<T> value;
    std::string error;
};
