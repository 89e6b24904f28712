#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace morvane {

// Shows a folder in the desktop's file manager: over org.freedesktop.FileManager1 where the
// session bus offers it, else with the opener program (xdg-open). Nothing waits for either;
// `failed` gets the reason when neither could show it. Only a program that ends with a failure
// within a few seconds counts: some openers run the file manager itself until it is closed.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    using Failed = std::function<void(const QString &reason)>;

    explicit FolderOpener(QString opener = QStringLiteral("xdg-open"), QObject *parent = nullptr);
    ~FolderOpener() override;

    void open(const QString &folder, Failed failed);

private:
    void runOpener(const QString &folder, const Failed &failed);

    QString opener_;
};

} // namespace morvane
