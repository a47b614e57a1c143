#pragma once
// The check of plain names typed into a field (a book's name): only ASCII letters,
// digits, spaces, "-" and "_"; any other character refuses the change.

#include <QValidator>

class BWAscStringFormatter : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    // Whether every character of text is one of the accepted ones.
    static bool isValidName(const QString &text);

    State validate(QString &input, int &pos) const override;
};
