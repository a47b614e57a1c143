#pragma once

#include "model/records.h"

#include "platform/archive/coding.h"
#include "platform/pdf.h"

#include <QString>

// An imported source file: the file it came from, its copy in the project's
// assets folder and, for a PDF, the opened document.
class BWDocSource : public bw::archive::Coding
{
public:
    BWDocSource() = default;
    explicit BWDocSource(const QString &fileName) : m_fileName(fileName) {}

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    // The copy in the assets folder; null when not set.
    QString assetsFileName() const { return m_assetsFileName; }
    void setAssetsFileName(const QString &name) { m_assetsFileName = name; }
    // The opened PDF document, or nullptr.
    bw::pdf::DocumentPtr pdfDocument() const { return m_pdfDocument; }
    void setPdfDocument(bw::pdf::DocumentPtr document) { m_pdfDocument = std::move(document); }

    // Points assetsFileName at "<folder>/assets/<name>", the name being that of the
    // current copy (of fileName when no copy is set). A name that cannot be a file
    // name ("", ".", "..") leaves it unchanged.
    void updateAssetsPath(const QString &projectFolder);

    QString archiveClassName() const override { return QStringLiteral("BWDocSource"); }
    void encodeWithCoder(bw::archive::KeyedArchiver &coder) const override;
    void initWithCoder(bw::archive::KeyedUnarchiver &coder) override;

private:
    QString m_fileName;
    QString m_assetsFileName;
    bw::pdf::DocumentPtr m_pdfDocument;
};
