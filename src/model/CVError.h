#pragma once

#include <QString>

#include <exception>
#include <string>

// An error the user must see; `message` is a ready English sentence shown verbatim.
class CVError : public std::exception {
  public:
    explicit CVError(QString text) : message(std::move(text)), utf8(message.toStdString()) {}

    const char* what() const noexcept override { return utf8.c_str(); }

    QString message;

  private:
    std::string utf8;
};
