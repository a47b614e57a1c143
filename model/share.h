#pragma once

#include <QString>

#include <memory>

class BWProject;
class BWEntity;

// Program-wide state: the current project, the object clipboard, and which
// edition is running. The edition follows the bundle identifier, compared exactly:
// "com.bramwick" is Bramwick (0), "com.bramwick.professional" the Bramwick store
// edition (2), anything else Kestrova (1).
class BWShare
{
public:
    // Holds the new current project and lets go of the previous one.
    static void setProject(std::shared_ptr<BWProject> project);
    // The current project; nullptr before the first setProject.
    static std::shared_ptr<BWProject> project();

    // Holds the object on the clipboard and lets go of the previous one.
    static void setCopyEntity(std::shared_ptr<BWEntity> entity);
    // The object on the clipboard; nullptr when nothing was copied.
    static std::shared_ptr<BWEntity> copyEntity();

    // The editions, by their numbers.
    enum Edition : int { BramwickEdition = 0, KestrovaEdition = 1, StoreEdition = 2 };
    // The edition number (one of Edition).
    static int appVersion();
    // Edition 0 or 2.
    static bool isBramwick();
    // Edition 2.
    static bool isAppStore();
    // Always true: callers take the branch of the 32-bit build, whose choices the stored files keep.
    static bool is32Bit() { return true; }

    // "Bramwick" or "Kestrova": the program's folder under Application Support and Documents.
    static QString productName();
    // "bwp" or "kvp".
    static QString projectExtension();
    // The branding's folder under Application Support (created when missing).
    static QString applicationSupportFolder();
    // The branding's folder under Documents (created when missing).
    static QString documentsFolder();
    // "<Documents>/<product>/Untitle Project".
    static QString untitledProjectFolder();
};
