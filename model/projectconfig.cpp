/*
 * Keeps one record of viewer settings and moves it between memory, keyed archives and settings
 * files by walking a static table that pairs an archive key with a typed field and its setter.
 * Saving runs from writeToFile through archiveData to encodeWithCoder, and the password then goes
 * to the credential store. Loading runs from readFromFile through fromArchiveData to
 * initWithCoder, and the password is looked up last. Values from outside the class (setValue,
 * initWithCoder) pass through the setters, which can post notifications, while the constructor and
 * copy write the fields directly. The language lists have no row and are filled by the constructor
 * alone.
 */
#include "model/projectconfig.h"

#include "model/share.h"

#include "platform/archive/keyedarchiver.h"
#include "platform/archive/keyedunarchiver.h"
#include "platform/bundle.h"
#include "platform/credentials.h"
#include "platform/files.h"
#include "platform/notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <type_traits>
#include <variant>

using bw::archive::KeyedArchiver;
using bw::archive::KeyedUnarchiver;

namespace {

// The viewer's languages in the order the settings window lists them. The names are
// stored in settings files as they are spelled here.
struct Language
{
    // Used as the key in m_languags, so two entries with the same name would leave just one code
    // reachable.
    const char *name;
    const char *code;
};
// The constructor copies this order into m_langOrder and the name-to-code pairs into m_languags,
// so an entry added here reaches both.
constexpr Language kLanguages[] = {
    {"English", "eng"},
    {"Japanese", "jpn"},
    {"French", "fra"},
    {"Geman", "deu"},
    {"Spanish", "esn"},
    {"Portuguese", "ptg"},
    {"Simplified Chinese", "chs"},
    {"Traditional Chinese", "cht"},
    {"Dutch", "nld"},
    {"Russian", "rus"},
    {"Arabic", "arb"},
    {"Korean", "kor"},
    {"Italian", "ita"},
    {"Norwegian", "nor"},
    {"Hebrew", "heb"},
    {"Swedish", "sve"},
    {"Danish", "den"},
    {"Hugarian", "hun"},
    {"Turkish", "tur"},
};

using Colour = std::optional<bw::Color>;
using Issues = std::vector<BWIssuesItemPtr>;
using Banners = std::vector<BWAdBannerPtr>;
using Hosts = std::vector<BWFTPHostPtr>;

// Marks the vector types whose elements are shared pointers to records. They need a deep copy and
// an element-by-element comparison, and their setters take them by value so that a finished list
// can be moved in.
template<class T>
constexpr bool kIsList = std::is_same_v<T, Issues> || std::is_same_v<T, Banners> || std::is_same_v<T, Hosts>;

// An unsigned field kept as a plain integer. A negative 32-bit number is taken as the
// unsigned number of the same bits; a number no 32-bit field can hold counts as missing.
quint32 decodeUnsigned(KeyedUnarchiver &coder, const QString &key, quint32 fallback)
{
    // The default handed to the decoder has to be a number no valid field can hold, otherwise an
    // absent key would look like a stored one. The smallest 64-bit number lies far outside the
    // 32-bit range, so nothing usable is lost.
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 value = coder.decodeInt64(key, sentinel);
    // The accepted range runs from -2147483648 to 4294967295, the signed and unsigned 32-bit
    // ranges taken together. A stored 4294967296 gives the fallback instead of wrapping round to
    // 0.
    if (value == sentinel || value < qint64(std::numeric_limits<qint32>::min())
        || value > qint64(std::numeric_limits<quint32>::max()))
        return fallback;
    // The conversion works modulo 2^32: a stored -1 becomes 4294967295, and a stored 300 stays
    // 300.
    return quint32(value);
}

// Callers assign the field first and post afterwards, so that an observer that reads the record on
// this notice finds the new value.
void postDpiChanged()
{
    bw::NotificationCenter::defaultCenter().post(bw::notes::DpiChanged);
}

// Settings files hold the record under this key of the archive's top level.
const QString kRootKey = QStringLiteral("root");

// Settings files are a few kilobytes; anything far larger is not one of ours.
constexpr qint64 kMaxSettingsFileSize = 64 * 1024 * 1024;

// The registry that fromArchiveData hands to the unarchiver. It is filled on the first call and
// stays alive until the program ends, so the returned reference may be kept.
const bw::archive::ClassRegistry &settingsClasses()
{
    // Initialisation of a local static runs once even when several threads arrive together, and it
    // does not depend on the order in which globals of other source files are set up.
    static const bw::archive::ClassRegistry registry = [] {
        bw::archive::ClassRegistry r;
        BWProjectConfig::registerArchiveClasses(r);
        return r;
    }();
    return registry;
}

// ---- values of the records nested in the settings --------------------------

bool sameString(const QString &a, const QString &b)
{
    // QString's == calls a null string and an empty one equal. The extra test keeps them apart,
    // because the table gives some settings a null default and others an empty one: QString()
    // against "" counts as different here.
    return a == b && a.isNull() == b.isNull();
}

// These declarations must precede sameList. The overloads live in an unnamed namespace, where
// argument-dependent look-up from the template does not find them, and the first one also calls
// sameList back for its children.
bool sameRecord(const BWIssuesItem &a, const BWIssuesItem &b);
bool sameRecord(const BWAdBanner &a, const BWAdBanner &b);
bool sameRecord(const BWFTPHost &a, const BWFTPHost &b);

// Compares by position, so the same records in another order count as different. The records are
// compared by content, which makes a list equal to its deep copy although the pointers differ.
template<class P>
bool sameList(const std::vector<P> &a, const std::vector<P> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Handles null entries before anything is dereferenced. With at least one side null, the
        // pointers are equal just when both are null, so null matches null and differs from a
        // record.
        if (!a[i] || !b[i]) {
            if (a[i] != b[i])
                return false;
        } else if (!sameRecord(*a[i], *b[i])) {
            return false;
        }
    }
    return true;
}

// Descends through sameList into the children, and so compares whole subtrees. The items have to
// form a tree, since a child that leads back to its parent would keep the recursion going without
// end.
bool sameRecord(const BWIssuesItem &a, const BWIssuesItem &b)
{
    return sameString(a.title(), b.title()) && sameString(a.pageURL(), b.pageURL())
           && sameList(a.children(), b.children());
}

bool sameRecord(const BWAdBanner &a, const BWAdBanner &b)
{
    return sameString(a.imageFile(), b.imageFile()) && sameString(a.url(), b.url()) && a.duration() == b.duration();
}

// The port and the password count as much as the name does, so a change to any one of these fields
// makes differingKeys report the whole host list.
bool sameRecord(const BWFTPHost &a, const BWFTPHost &b)
{
    return sameString(a.name(), b.name()) && sameString(a.address(), b.address()) && sameString(a.url(), b.url())
           && sameString(a.userName(), b.userName()) && sameString(a.password(), b.password())
           && sameString(a.remoteFolder(), b.remoteFolder()) && a.port() == b.port();
}

// Builds a new item and copies its children recursively, so that later edits to the copy's subtree
// leave the source alone. As in sameRecord, the items must not form a cycle.
BWIssuesItemPtr copyRecord(const BWIssuesItem &item)
{
    auto copy = std::make_shared<BWIssuesItem>();
    copy->setTitle(item.title());
    copy->setPageURL(item.pageURL());
    Issues children;
    // A null child stays null at its position, which keeps the copy equal to the source under
    // sameList. The loop is written out here because copyList is defined further down and needs
    // these overloads to be declared first.
    for (const BWIssuesItemPtr &child : item.children())
        children.push_back(child ? copyRecord(*child) : nullptr);
    copy->setChildren(std::move(children));
    return copy;
}
// Leaves the work to the record's own copy(). The overload exists so that copyList can call one
// name for the different record types.
BWAdBannerPtr copyRecord(const BWAdBanner &banner)
{
    return banner.copy();
}
BWFTPHostPtr copyRecord(const BWFTPHost &host)
{
    return host.copy();
}

// Copies the records themselves and not just the pointers. Length, order and null entries are
// kept, so position i of the result answers to position i of the source.
template<class P>
std::vector<P> copyList(const std::vector<P> &list)
{
    std::vector<P> out;
    out.reserve(list.size());
    for (const P &record : list)
        out.push_back(record ? copyRecord(*record) : nullptr);
    return out;
}

} // namespace

// ---- the table of settings ---------------------------------------------------

// One row per setting: the archive key, its form, the field with its setter, the value
// of a new record and the value of a file that lacks the key. Everything that goes
// over all settings (the constructor, writing, reading, copying, comparing and the
// look-ups by key) walks these rows.
struct BWProjectConfigTable
{
    using C = BWProjectConfig;
    using Form = C::Form;

    // How a setter takes its value: plain values and lists by value, the rest by reference.
    template<class T>
    using SetterArg = std::conditional_t<std::is_arithmetic_v<T> || kIsList<T>, T, const T &>;

    // The typed half of a row. Pointers to members carry no object, so one static table serves all
    // records, and the record is supplied at the point of use as this->*member or other.*member.
    template<class T>
    struct Slot
    {
        // Direct access to the field, used for reading it and by the constructor and copy for
        // writing. Writing this way runs no setter and so posts nothing.
        T C::*member;
        // The way in for values from setValue and from an archive, so whatever a setter does
        // besides storing also happens there.
        void (C::*set)(SetterArg<T>);
        // Assigned by the constructor and returned by newValue. It may differ from the next field:
        // showZoomTip is false in a new record but true when a file lacks the key.
        T fresh;   // a new record
        T missing; // a file without the key, or whose value has no form the key can take
        // A stored value this refuses reads as missing (defaultZoom beyond 6).
        bool (*accepts)(const T &) = nullptr;
    };

    // The part of a row that does not depend on the field's type. The function row() fills it by
    // position, so the order of the members here must agree with the braces there. The chained
    // methods below then change the exceptions.
    struct Row
    {
        const char *key;
        // The name reported by keys() beside the archive key. The two are the same unless as()
        // changes it, as it does for the key ClickToZoom, whose field is clickToZoom.
        const char *field;
        // Needed beside the field's type because one type can be stored in two ways: a bool is
        // written either as a plain flag or as a number object.
        Form form;
        bool written = true;             // protectionPassword goes into the credential store instead
        bool storedValueIgnored = false; // mobileSupport reads as its missing value whatever the file holds
        // Holds the slot for the field's type. std::visit calls a generic lambda with the actual
        // slot, so the lambda is compiled for each type listed here, and a setting of a new type
        // needs an entry here as well as branches in the if constexpr chains below.
        std::variant<Slot<bool>, Slot<qint32>, Slot<quint32>, Slot<float>, Slot<QString>, Slot<Colour>, Slot<Issues>,
                     Slot<Banners>, Slot<Hosts>>
            slot;

        // Returns a reference so that calls can be chained on the temporary that row() yields. The
        // table copies the row within the same full expression, while that temporary still exists.
        Row &as(const char *fieldName)
        {
            field = fieldName;
            return *this;
        }
        Row &notWritten()
        {
            written = false;
            return *this;
        }
        Row &ignoringStoredValue()
        {
            storedValueIgnored = true;
            return *this;
        }
        // Works on rows with a quint32 field alone. On another row std::get throws
        // std::bad_variant_access, which would happen on the first use of the table, when it is
        // built.
        Row &accepting(bool (*accepts)(const quint32 &))
        {
            std::get<Slot<quint32>>(slot).accepts = accepts;
            return *this;
        }
    };

    // Which memory types a form can hold.
    template<Form F, class T>
    static constexpr bool fits()
    {
        // Int is the one form open to two types, since unsigned fields may also be stored as plain
        // integers and come back through decodeUnsigned. The closing else stands for the list form
        // and would also catch a newly added form that has no branch of its own.
        if constexpr (F == Form::Bool || F == Form::NumberBool)
            return std::is_same_v<T, bool>;
        else if constexpr (F == Form::Int)
            return std::is_same_v<T, qint32> || std::is_same_v<T, quint32>;
        else if constexpr (F == Form::NumberInt)
            return std::is_same_v<T, qint32>;
        else if constexpr (F == Form::NumberUInt)
            return std::is_same_v<T, quint32>;
        else if constexpr (F == Form::Float)
            return std::is_same_v<T, float>;
        else if constexpr (F == Form::String)
            return std::is_same_v<T, QString>;
        else if constexpr (F == Form::Colour)
            return std::is_same_v<T, Colour>;
        else
            return kIsList<T>;
    }

    // T is deduced from the member pointer alone. The std::type_identity_t wrappers keep the two
    // default values out of the deduction, so a plain 0 can serve a float or an unsigned field and
    // {} can serve a list.
    template<Form F, class T>
    static Row row(const char *key, T C::*member, void (C::*set)(SetterArg<T>), std::type_identity_t<T> fresh,
                   std::type_identity_t<T> missing)
    {
        // Stops a mismatched row at compile time. Without it a pairing such as Form::String with a
        // bool field would compile, and encode would silently pick its way of writing by the
        // field's type.
        static_assert(fits<F, T>(), "the form does not fit the field's type");
        // The key is passed twice because it is also the field's name until as() replaces it. The
        // two flags are the usual case: written to the file, and its stored value respected.
        return Row{key, key, F, true, false, Slot<T>{member, set, std::move(fresh), std::move(missing)}};
    }

    // The type is unsigned, so there is no lower bound to test. On reading, a stored 6 is kept,
    // while a stored 7 is replaced by the row's missing value, 2.
    static bool zoomInRange(const quint32 &zoom) { return zoom <= 6; }

    // Built on first use and not changed afterwards, which is why find can hand out pointers to
    // its elements and index them by position.
    static const std::vector<Row> &rows()
    {
        static const std::vector<Row> table = build();
        return table;
    }

    // Looks a row up by its archive key, not by its field name, and the match is case-sensitive:
    // "ClickToZoom" is found and "clickToZoom" is not. An unknown key gives a null pointer, which
    // callers have to test.
    static const Row *find(const QString &key)
    {
        static const QHash<QString, int> index = [] {
            QHash<QString, int> h;
            // Keys must be unique in the table. With a repeated key the later row would replace
            // the earlier one in this index, while the loops over rows() would still visit both.
            for (int i = 0; i < int(rows().size()); ++i)
                h.insert(QString::fromLatin1(rows()[size_t(i)].key), i);
            return h;
        }();
        const auto it = index.constFind(key);
        return it == index.constEnd() ? nullptr : &rows()[size_t(*it)];
    }

    // The order of the rows sets the order of keys(), of differingKeys(), of the writes to an
    // archive and of the setter calls while reading. A key string is part of the file format:
    // renaming one makes existing files read as if they lacked that setting.
    static std::vector<Row> build()
    {
        using F = Form;
        // Null and empty are separate defaults here, and sameString tells them apart. For example,
        // describeOfBook is null in a new record but empty after reading a file without the key,
        // so differingKeys would list it between the two.
        const QString nil;
        const QString empty = QStringLiteral("");
        // An optional without a value means that no colour is set, which is different from black
        // or white.
        const Colour none;
        const Colour white = bw::Color::calibratedRGB(1, 1, 1);
        const Colour black = bw::Color::calibratedRGB(0, 0, 0);
        // About 0.27 in each channel. It serves as the windowColor of files that lack the key,
        // whereas a new record has no window colour at all.
        const Colour grey = bw::Color::calibratedRGB(69.0 / 255.0, 69.0 / 255.0, 69.0 / 255.0);

        // row<form>(key, field, setter, value of a new record, value when the key is missing)
        return {
            row<F::String>("bookTitle", &C::m_bookTitle, &C::setBookTitle, nil, nil),
            row<F::Int>("viewType", &C::m_viewType, &C::setViewType, 0, 0),
            row<F::Bool>("gutterShadow", &C::m_gutterShadow, &C::setGutterShadow, false, false),
            row<F::Bool>("rtlDirection", &C::m_rtlDirection, &C::setRtlDirection, false, false),
            row<F::Int>("flipSpeed", &C::m_flipSpeed, &C::setFlipSpeed, 0, 0),
            row<F::Int>("pdfDPI", &C::m_pdfDPI, &C::setPdfDPI, 0, 0),
            row<F::Int>("imageQuality", &C::m_imageQuality, &C::setImageQuality, 0, 0),
            row<F::Bool>("importTableOfContent", &C::m_importTableOfContent, &C::setImportTableOfContent, false, false),
            row<F::Bool>("importLink", &C::m_importLink, &C::setImportLink, false, false),
            row<F::Float>("defaultRollOverOpacity", &C::m_defaultRollOverOpacity, &C::setDefaultRollOverOpacity, 0, 0),
            row<F::Float>("defaultRollOutOpacity", &C::m_defaultRollOutOpacity, &C::setDefaultRollOutOpacity, 0, 0),
            row<F::Colour>("defaultRollOverColor", &C::m_defaultRollOverColor, &C::setDefaultRollOverColor, none, none),
            row<F::Colour>("defaultRollOutColor", &C::m_defaultRollOutColor, &C::setDefaultRollOutColor, none, none),
            row<F::String>("defaultLinkText", &C::m_defaultLinkText, &C::setDefaultLinkText, nil, nil),
            row<F::String>("defaultLang", &C::m_defaultLang, &C::setDefaultLang, nil, nil),
            row<F::Int>("startPageNumber", &C::m_startPageNumber, &C::setStartPageNumber, 0, 0),
            row<F::Bool>("enableSearch", &C::m_enableSearch, &C::setEnableSearch, false, false),
            row<F::Bool>("enableAutoFlip", &C::m_enableAutoFlip, &C::setEnableAutoFlip, false, false),
            row<F::Int>("autoFlipSeconds", &C::m_autoFlipSeconds, &C::setAutoFlipSeconds, 0, 0),
            row<F::Bool>("enableProtectionPassword", &C::m_enableProtectionPassword, &C::setEnableProtectionPassword,
                         false, false),
            row<F::String>("protectionPassword", &C::m_protectionPassword, &C::setProtectionPassword, nil, nil)
                .notWritten(),
            row<F::Bool>("enableAnalyticsUA", &C::m_enableAnalyticsUA, &C::setEnableAnalyticsUA, false, false),
            row<F::String>("analyticsUA", &C::m_analyticsUA, &C::setAnalyticsUA, nil, nil),
            row<F::Bool>("enableAudio", &C::m_enableAudio, &C::setEnableAudio, false, false),
            row<F::Bool>("enableBgMusic", &C::m_enableBgMusic, &C::setEnableBgMusic, false, false),
            row<F::Bool>("enableFlipSound", &C::m_enableFlipSound, &C::setEnableFlipSound, false, false),
            row<F::String>("backgroundMusic", &C::m_backgroundMusic, &C::setBackgroundMusic, nil, nil),
            row<F::Bool>("enableBgImage", &C::m_enableBgImage, &C::setEnableBgImage, false, false),
            row<F::Colour>("bgColor", &C::m_bgColor, &C::setBgColor, none, none),
            row<F::String>("bgImage", &C::m_bgImage, &C::setBgImage, nil, nil),
            row<F::Bool>("showTableOfContent", &C::m_showTableOfContent, &C::setShowTableOfContent, false, false),
            row<F::Bool>("showToolbarBackground", &C::m_showToolbarBackground, &C::setShowToolbarBackground, false,
                         false),
            row<F::Bool>("showThumbView", &C::m_showThumbView, &C::setShowThumbView, false, false),
            row<F::Bool>("showShareThisBook", &C::m_showShareThisBook, &C::setShowShareThisBook, false, false),
            row<F::Bool>("showShareOnSN", &C::m_showShareOnSN, &C::setShowShareOnSN, false, false),
            row<F::Bool>("showPrint", &C::m_showPrint, &C::setShowPrint, false, false),
            row<F::Bool>("showSaveAsPDF", &C::m_showSaveAsPDF, &C::setShowSaveAsPDF, false, false),
            row<F::Bool>("enableDownloadPDFFile", &C::m_enableDownloadPDFFile, &C::setEnableDownloadPDFFile, false,
                         false),
            row<F::Bool>("enableDownloadOffline", &C::m_enableDownloadOffline, &C::setEnableDownloadOffline, false,
                         false),
            row<F::Bool>("enableDownloadZIP", &C::m_enableDownloadZIP, &C::setEnableDownloadZIP, false, false),
            row<F::Bool>("enableDownloadEXE", &C::m_enableDownloadEXE, &C::setEnableDownloadEXE, false, false),
            row<F::Bool>("showIssues", &C::m_showIssues, &C::setShowIssues, false, false),
            row<F::Bool>("showSettings", &C::m_showSettings, &C::setShowSettings, false, false),
            row<F::Bool>("showAboutUs", &C::m_showAboutUs, &C::setShowAboutUs, false, false),
            row<F::Bool>("showInfomation", &C::m_showInfomation, &C::setShowInfomation, false, false),
            row<F::Bool>("showZoom", &C::m_showZoom, &C::setShowZoom, false, false),
            row<F::Bool>("showAutoFlip", &C::m_showAutoFlip, &C::setShowAutoFlip, false, false),
            row<F::Bool>("showSearch", &C::m_showSearch, &C::setShowSearch, false, false),
            row<F::Bool>("showBookmark", &C::m_showBookmark, &C::setShowBookmark, false, false),
            row<F::Bool>("showNotes", &C::m_showNotes, &C::setShowNotes, false, false),
            row<F::Bool>("showHighlight", &C::m_showHighlight, &C::setShowHighlight, false, false),
            row<F::Bool>("showFullscreen", &C::m_showFullscreen, &C::setShowFullscreen, false, false),
            row<F::Bool>("fullscreenWenLoading", &C::m_fullscreenWenLoading, &C::setFullscreenWenLoading, false, false),
            row<F::Bool>("showHelp", &C::m_showHelp, &C::setShowHelp, false, false),
            row<F::String>("downloadPDFFile", &C::m_downloadPDFFile, &C::setDownloadPDFFile, nil, nil),
            row<F::String>("infomation", &C::m_infomation, &C::setInfomation, nil, nil),
            row<F::Bool>("showLoadingLogo", &C::m_showLoadingLogo, &C::setShowLoadingLogo, false, false),
            row<F::Bool>("showAdBanner", &C::m_showAdBanner, &C::setShowAdBanner, false, false),
            row<F::Bool>("showBrandingLogo", &C::m_showBrandingLogo, &C::setShowBrandingLogo, false, false),
            row<F::Bool>("showIntroduction", &C::m_showIntroduction, &C::setShowIntroduction, false, false),
            row<F::String>("brandingLogoFile", &C::m_brandingLogoFile, &C::setBrandingLogoFile, nil, nil),
            row<F::String>("brandingLogoURL", &C::m_brandingLogoURL, &C::setBrandingLogoURL, nil, nil),
            row<F::String>("loadingLogoFile", &C::m_loadingLogoFile, &C::setLoadingLogoFile, nil, nil),
            row<F::String>("adBannerURL", &C::m_adBannerURL, &C::setAdBannerURL, nil, nil),
            row<F::String>("adBannerFile", &C::m_adBannerFile, &C::setAdBannerFile, nil, nil),
            row<F::String>("introductionFile", &C::m_introductionFile, &C::setIntroductionFile, nil, nil),
            row<F::String>("introductionURL", &C::m_introductionURL, &C::setIntroductionURL, nil, nil),
            row<F::String>("bookAuthor", &C::m_bookAuthor, &C::setBookAuthor, nil, nil),
            row<F::String>("companyName", &C::m_companyName, &C::setCompanyName, nil, nil),
            row<F::String>("companyTel", &C::m_companyTel, &C::setCompanyTel, nil, nil),
            row<F::String>("companyURL", &C::m_companyURL, &C::setCompanyURL, nil, nil),
            row<F::String>("companyLogo", &C::m_companyLogo, &C::setCompanyLogo, nil, nil),
            row<F::String>("companyAddress", &C::m_companyAddress, &C::setCompanyAddress, nil, nil),
            row<F::Bool>("showCopyrightOnAbout", &C::m_showCopyrightOnAbout, &C::setShowCopyrightOnAbout, false, false),
            row<F::Int>("lastSettingPageIndex", &C::m_lastSettingPageIndex, &C::setLastSettingPageIndex, 0, 0),
            row<F::List>("issues", &C::m_issues, &C::setIssues, {}, {}),
            row<F::String>("lastPublishBookName", &C::m_lastPublishBookName, &C::setLastPublishBookName, empty, empty),
            row<F::String>("lastPublishPath", &C::m_lastPublishPath, &C::setLastPublishPath, empty, empty),
            row<F::Bool>("mobileSupport", &C::m_mobileSupport, &C::setMobileSupport, false, true).ignoringStoredValue(),
            row<F::Bool>("createSelfExecute", &C::m_createSelfExecute, &C::setCreateSelfExecute, false, false),
            row<F::Bool>("createApp", &C::m_createApp, &C::setCreateApp, false, false),
            row<F::List>("ftpHosts", &C::m_ftpHosts, &C::setFtpHosts, {}, {}),
            row<F::Int>("topAdBannerMode", &C::m_topAdBannerMode, &C::setTopAdBannerMode, 0, 0),
            row<F::Int>("rightAdBannerMode", &C::m_rightAdBannerMode, &C::setRightAdBannerMode, 0, 0),
            row<F::List>("topAdBanner", &C::m_topAdBanner, &C::setTopAdBanner, {}, {}),
            row<F::List>("rightAdBanner", &C::m_rightAdBanner, &C::setRightAdBanner, {}, {}),
            row<F::Bool>("showWelcome", &C::m_showWelcome, &C::setShowWelcome, false, false),
            row<F::Bool>("showAdOnTop", &C::m_showAdOnTop, &C::setShowAdOnTop, false, false),
            row<F::Bool>("showAdOnRight", &C::m_showAdOnRight, &C::setShowAdOnRight, false, false),
            row<F::Int>("lastHostIndex", &C::m_lastHostIndex, &C::setLastHostIndex, 0, 0),
            row<F::Bool>("showBack", &C::m_showBack, &C::setShowBack, false, false),
            row<F::Bool>("showForward", &C::m_showForward, &C::setShowForward, false, false),
            row<F::NumberUInt>("defaultZoom", &C::m_defaultZoom, &C::setDefaultZoom, 0, 2).accepting(zoomInRange),
            row<F::NumberUInt>("navigationMode", &C::m_navigationMode, &C::setNavigationMode, 0, 1),
            row<F::Bool>("zoomInPageAfterLoaded", &C::m_zoomInPageAfterLoaded, &C::setZoomInPageAfterLoaded, false,
                         false),
            row<F::NumberInt>("ClickToZoom", &C::m_clickToZoom, &C::setClickToZoom, 0, 0).as("clickToZoom"),
            row<F::Bool>("hardCover", &C::m_hardCover, &C::setHardCover, false, false),
            row<F::NumberBool>("hideInstroductionWhenBookOpen", &C::m_hideInstroductionWhenBookOpen,
                               &C::setHideInstroductionWhenBookOpen, false, true),
            row<F::NumberBool>("enableVectorGraphics", &C::m_enableVectorGraphics, &C::setEnableVectorGraphics, false,
                               false),
            row<F::NumberBool>("smoothTextAndLineArt", &C::m_smoothTextAndLineArt, &C::setSmoothTextAndLineArt, false,
                               false),
            row<F::NumberBool>("exportEPub", &C::m_exportEPub, &C::setExportEPub, false, false),
            row<F::NumberBool>("exportMOBI", &C::m_exportMOBI, &C::setExportMOBI, false, false),
            row<F::NumberBool>("thicknessAuto", &C::m_thicknessAuto, &C::setThicknessAuto, true, true),
            row<F::NumberInt>("thicknessValue", &C::m_thicknessValue, &C::setThicknessValue, 50, 50),
            row<F::NumberInt>("bookmarkWidth", &C::m_bookmarkWidth, &C::setBookmarkWidth, 18, 18),
            row<F::NumberInt>("bookmarkHeight", &C::m_bookmarkHeight, &C::setBookmarkHeight, 150, 150),
            row<F::NumberInt>("bookmarkFontSize", &C::m_bookmarkFontSize, &C::setBookmarkFontSize, 10, 10),
            row<F::NumberBool>("showBGofHorizontalToolbar", &C::m_showBGofHorizontalToolbar,
                               &C::setShowBGofHorizontalToolbar, false, false),
            row<F::NumberInt>("bgOfHorizontalToolbarType", &C::m_bgOfHorizontalToolbarType,
                              &C::setBgOfHorizontalToolbarType, 1, 1),
            row<F::NumberBool>("autoHideToolbarOnFullScreen", &C::m_autoHideToolbarOnFullScreen,
                               &C::setAutoHideToolbarOnFullScreen, true, true),
            row<F::NumberBool>("showVerticalToolbar", &C::m_showVerticalToolbar, &C::setShowVerticalToolbar, true,
                               true),
            row<F::NumberBool>("audioEnable", &C::m_audioEnable, &C::setAudioEnable, false, false),
            row<F::NumberBool>("limitTo100Zoom", &C::m_limitTo100Zoom, &C::setLimitTo100Zoom, false, false),
            row<F::NumberBool>("mouseWheelZoom", &C::m_mouseWheelZoom, &C::setMouseWheelZoom, false, false),
            row<F::NumberBool>("showZoomBox", &C::m_showZoomBox, &C::setShowZoomBox, true, true),
            row<F::NumberBool>("leftToolbarHideAfterZoom", &C::m_leftToolbarHideAfterZoom,
                               &C::setLeftToolbarHideAfterZoom, true, true),
            row<F::NumberBool>("bottomToolbarHideAfterZoom", &C::m_bottomToolbarHideAfterZoom,
                               &C::setBottomToolbarHideAfterZoom, true, true),
            row<F::NumberBool>("useDefaultIntroURL", &C::m_useDefaultIntroURL, &C::setUseDefaultIntroURL, true, true),
            row<F::String>("companyEmail", &C::m_companyEmail, &C::setCompanyEmail, empty, empty),
            row<F::NumberInt>("bookSize", &C::m_bookSize, &C::setBookSize, 10, 10),
            row<F::Colour>("tooltipFrontColor", &C::m_tooltipFrontColor, &C::setTooltipFrontColor, white, white),
            row<F::Colour>("tooltipBgColor", &C::m_tooltipBgColor, &C::setTooltipBgColor, black, black),
            row<F::NumberBool>("showZoomTip", &C::m_showZoomTip, &C::setShowZoomTip, false, true),
            row<F::NumberBool>("showFlipTip", &C::m_showFlipTip, &C::setShowFlipTip, false, true),
            row<F::NumberBool>("showThumbnailBar", &C::m_showThumbnailBar, &C::setShowThumbnailBar, false, true),
            row<F::String>("topAdPosition", &C::m_topAdPosition, &C::setTopAdPosition, nil, QStringLiteral("Left")),
            row<F::String>("rightAdPosition", &C::m_rightAdPosition, &C::setRightAdPosition, nil,
                           QStringLiteral("Top")),
            row<F::String>("bgPosition", &C::m_bgPosition, &C::setBgPosition, nil, QStringLiteral("Center")),
            row<F::NumberBool>("closeVisible", &C::m_closeVisible, &C::setCloseVisible, false, false),
            row<F::Colour>("windowColor", &C::m_windowColor, &C::setWindowColor, none, grey),
            row<F::String>("lastSelectedThemeName", &C::m_lastSelectedThemeName, &C::setLastSelectedThemeName, nil,
                           QStringLiteral("Default")),
            row<F::String>("zoomMode", &C::m_zoomMode, &C::setZoomMode, nil, QStringLiteral("normal")),
            row<F::NumberBool>("enableFlipArrow", &C::m_enableFlipArrow, &C::setEnableFlipArrow, false, false),
            row<F::String>("describeOfBook", &C::m_describeOfBook, &C::setDescribeOfBook, nil, empty),
        };
    }

    // ---- one value in each of the ways the table is used ----

    template<class T>
    static void encode(KeyedArchiver &coder, const QString &key, Form form, const T &value)
    {
        // The type selects the branch at compile time and the form is tested at run time, so the
        // calls for other types are not even compiled for this T. A form outside the named one
        // falls to the plain encoding.
        if constexpr (std::is_same_v<T, bool>) {
            if (form == Form::NumberBool)
                coder.encodeNumberBool(key, value);
            else
                coder.encodeBool(key, value);
        } else if constexpr (std::is_same_v<T, qint32>) {
            if (form == Form::NumberInt)
                coder.encodeNumberInt(key, value);
            else
                coder.encodeInt(key, value);
        } else if constexpr (std::is_same_v<T, quint32>) {
            // An unsigned field in the plain form is read back by decodeUnsigned, which undoes a
            // sign change: 4294967295 written as -1 returns as 4294967295.
            if (form == Form::NumberUInt)
                coder.encodeNumberUInt(key, value);
            else
                coder.encodeInt(key, value);
        } else if constexpr (std::is_same_v<T, float>) {
            coder.encodeFloat(key, value);
        } else if constexpr (std::is_same_v<T, QString>) {
            coder.encodeString(key, value);
        } else if constexpr (std::is_same_v<T, Colour>) {
            coder.encodeColor(key, value);
        } else {
            coder.encodeList(key, value);
        }
    }

    // The stored value, or `missing` when the key is absent or holds no value of a form
    // this setting can take. The plain and number forms of a flag or a number stand in
    // for each other (the reader follows a reference to a number object and takes an
    // inline value where a number object is expected).
    template<class T>
    static T decode(KeyedUnarchiver &coder, const QString &key, Form form, const T &missing)
    {
        // For flags and numbers the missing value is passed down as the decoder's default, so
        // there is no separate test for the key.
        if constexpr (std::is_same_v<T, bool>) {
            return form == Form::NumberBool ? coder.decodeNumberBool(key, missing) : coder.decodeBool(key, missing);
        } else if constexpr (std::is_same_v<T, qint32>) {
            return form == Form::NumberInt ? coder.decodeNumberInt32(key, missing) : coder.decodeInt32(key, missing);
        } else if constexpr (std::is_same_v<T, quint32>) {
            return form == Form::NumberUInt ? coder.decodeNumberUInt32(key, missing)
                                            : decodeUnsigned(coder, key, missing);
        } else if constexpr (std::is_same_v<T, float>) {
            return coder.decodeFloat(key, missing);
        } else if constexpr (std::is_same_v<T, QString>) {
            // There is no default argument here, so a null result is the sign that nothing was
            // stored. A string that comes back empty but not null is kept: zoomMode becomes
            // "normal" when its key is absent, but an empty value is not replaced.
            const QString value = coder.decodeString(key);
            return value.isNull() ? missing : value;
        } else if constexpr (std::is_same_v<T, Colour>) {
            // The test is on whether the optional holds a colour, not on the colour itself, so a
            // stored black is kept and does not fall back to the default.
            const Colour value = coder.decodeColor(key);
            return value ? value : missing;
        } else {
            // The element type comes from the shared pointer in the vector, so Issues asks for a
            // list of BWIssuesItem. Only a result without a list gives the missing value, and a
            // stored empty list stays empty.
            return coder.decodeList<typename T::value_type::element_type>(key).value_or(missing);
        }
    }

    template<class T>
    static bool same(const T &a, const T &b)
    {
        // Strings need the null-aware comparison and lists the comparison by content. A plain ==
        // on a list would compare pointers and report a deep copy as changed.
        if constexpr (std::is_same_v<T, QString>)
            return sameString(a, b);
        else if constexpr (kIsList<T>)
            return sameList(a, b);
        else
            return a == b;
    }

    template<class T>
    static T copied(const T &value)
    {
        // Assigning a list would copy just its shared pointers, and both records would then edit
        // the same items. The other types are values already.
        if constexpr (kIsList<T>)
            return copyList(value);
        else
            return value;
    }

    template<class T>
    static QVariant toVariant(const T &value)
    {
        // A colour that is not set becomes an invalid QVariant, and fromVariant turns that back
        // into an unset colour, so the result of value() can be given to setValue. A list goes in
        // with its shared pointers, so its records are still those of the settings record.
        if constexpr (std::is_same_v<T, Colour>)
            return value ? QVariant::fromValue(*value) : QVariant();
        else
            return QVariant::fromValue(value);
    }

    // The value a QVariant holds for a setting of type T; nullopt when it holds none that fits.
    template<class T>
    static std::optional<T> fromVariant(const QVariant &v)
    {
        // The decision rests on the exact stored type and not on what QVariant could convert. The
        // string "5" is therefore refused for a number, and the number 1 is refused for a flag.
        const int type = v.typeId();
        if constexpr (std::is_same_v<T, bool>) {
            if (type == QMetaType::Bool)
                return v.toBool();
        } else if constexpr (std::is_same_v<T, qint32> || std::is_same_v<T, quint32>) {
            if (type == QMetaType::Int || type == QMetaType::UInt || type == QMetaType::LongLong
                || type == QMetaType::ULongLong || type == QMetaType::Short || type == QMetaType::UShort) {
                // Unsigned 64-bit values are checked on their own because reading them as signed
                // could wrap: 18446744073709551615 would turn into -1 and pass as a qint32. Here
                // it exceeds the maximum and gives nullopt.
                if (type == QMetaType::ULongLong) {
                    const qulonglong u = v.toULongLong();
                    if (u <= qulonglong(std::numeric_limits<T>::max()))
                        return T(u);
                } else {
                    // The other accepted types fit into a signed 64-bit number, so both ends can
                    // be compared without loss. For a quint32 field -1 is refused and 4294967295
                    // accepted; for a qint32 field it is the other way round.
                    const qlonglong n = v.toLongLong();
                    if (n >= qlonglong(std::numeric_limits<T>::min()) && n <= qlonglong(std::numeric_limits<T>::max()))
                        return T(n);
                }
            }
        } else if constexpr (std::is_same_v<T, float>) {
            // A double is narrowed to float, so the value read back may differ slightly from the
            // one passed in. Of the integer types just Int is taken.
            if (type == QMetaType::Float || type == QMetaType::Double || type == QMetaType::Int)
                return v.toFloat();
        } else if constexpr (std::is_same_v<T, QString>) {
            // An invalid QVariant is a way to clear a string or a colour: it yields a null string
            // here and an unset colour below. For the other types it falls through to nullopt.
            if (!v.isValid())
                return QString();
            if (type == QMetaType::QString)
                return v.toString();
        } else if constexpr (std::is_same_v<T, Colour>) {
            if (!v.isValid())
                return Colour();
            if (v.metaType() == QMetaType::fromType<bw::Color>())
                return Colour(v.value<bw::Color>());
        } else {
            // The variant must hold exactly this vector type, so a QVariantList is refused. The
            // vector is copied but its records stay shared with the caller.
            if (v.metaType() == QMetaType::fromType<T>())
                return v.value<T>();
        }
        // Reached by a value of the wrong type and by a number out of range alike, so the caller
        // cannot tell the two apart.
        return std::nullopt;
    }
};

using Table = BWProjectConfigTable;

// ---- BWProjectConfig ---------------------------------------------------------

BWProjectConfig::BWProjectConfig()
{
    // The order is kept in a list of its own beside the name-to-code map, so that callers can go
    // through the languages in the order of the table.
    m_langOrder.reserve(qsizetype(std::size(kLanguages)));
    for (const Language &language : kLanguages) {
        const QString name = QString::fromLatin1(language.name);
        m_langOrder << name;
        m_languags.insert(name, QString::fromLatin1(language.code));
    }
    // The values are written straight into the fields, so creating a record posts no notification.
    // This runs before initWithCoder and copy put other values in, so they can rely on a fully
    // initialised record.
    for (const Table::Row &row : Table::rows())
        std::visit([this](const auto &slot) { this->*slot.member = slot.fresh; }, row.slot);
}

BWProjectConfig::~BWProjectConfig() = default;

// Posts on each call, even if the value is the one already held, and so does setImageQuality.
// setSmoothTextAndLineArt stays silent in that case.
void BWProjectConfig::setPdfDPI(quint32 value)
{
    assign(m_pdfDPI, value, "pdfDPI");
    postDpiChanged();
}

void BWProjectConfig::setImageQuality(quint32 value)
{
    assign(m_imageQuality, value, "imageQuality");
    postDpiChanged();
}

// Compares before assigning, because afterwards the old value would be gone. A new record holds
// false, so reading a false from a file ends here without a notice.
void BWProjectConfig::setSmoothTextAndLineArt(bool value)
{
    if (m_smoothTextAndLineArt == value)
        return;
    assign(m_smoothTextAndLineArt, value, "smoothTextAndLineArt");
    postDpiChanged();
}

// Gives code outside the table a view of the rows that carries no member pointers. The entries
// follow the table's order, and protectionPassword is present with its written flag false.
const QList<BWProjectConfig::Key> &BWProjectConfig::keys()
{
    static const QList<Key> list = [] {
        QList<Key> out;
        for (const Table::Row &row : Table::rows())
            out.append(Key{QString::fromLatin1(row.key), QString::fromLatin1(row.field), row.form, row.written});
        return out;
    }();
    return list;
}

// An invalid result has two meanings: the key is unknown, or it names a colour that is not set.
// Code that must tell them apart can look for the key in keys().
QVariant BWProjectConfig::value(const QString &key) const
{
    const Table::Row *row = Table::find(key);
    if (!row)
        return QVariant();
    return std::visit([this](const auto &slot) { return Table::toVariant(this->*slot.member); }, row->slot);
}

// On false the field is left as it was, either because the key is unknown or because the value
// does not fit. True means that the setter was called, not that the value changed.
bool BWProjectConfig::setValue(const QString &key, const QVariant &value)
{
    const Table::Row *row = Table::find(key);
    if (!row)
        return false;
    return std::visit(
        [&](const auto &slot) {
            using T = std::decay_t<decltype(slot.fresh)>;
            // T is taken from the row, so the field and not the caller decides the target type.
            // For pdfDPI an int 150 becomes a quint32 150 and reaches setPdfDPI, which posts its
            // notice; -1 stops at the test below.
            std::optional<T> v = Table::fromVariant<T>(value);
            if (!v)
                return false;
            (this->*slot.set)(std::move(*v));
            return true;
        },
        row->slot);
}

// Reads the default from the table without creating a record. For thicknessValue it is 50, and an
// unknown key gives an invalid QVariant.
QVariant BWProjectConfig::newValue(const QString &key)
{
    const Table::Row *row = Table::find(key);
    return row ? std::visit([](const auto &slot) { return Table::toVariant(slot.fresh); }, row->slot) : QVariant();
}

// The counterpart of newValue for a file that lacks the key. For topAdPosition this is "Left",
// whereas a new record holds a null string.
QVariant BWProjectConfig::missingValue(const QString &key)
{
    const Table::Row *row = Table::find(key);
    return row ? std::visit([](const auto &slot) { return Table::toVariant(slot.missing); }, row->slot) : QVariant();
}

// Walks the rows in table order and returns archive keys. Rows that are not written count too, so
// a changed protectionPassword is reported. A difference deep inside a list shows up as the key of
// that list alone.
QStringList BWProjectConfig::differingKeys(const BWProjectConfig &other) const
{
    QStringList out;
    for (const Table::Row &row : Table::rows()) {
        const bool same =
            std::visit([&](const auto &slot) { return Table::same(this->*slot.member, other.*slot.member); }, row.slot);
        if (!same)
            out << QString::fromLatin1(row.key);
    }
    return out;
}

// The new record gets its language lists from its own constructor. The fields are then assigned
// without setters, so copying posts no notification, and the list settings are copied record by
// record. The protection password is carried over as well.
BWProjectConfigPtr BWProjectConfig::copy() const
{
    auto out = std::make_shared<BWProjectConfig>();
    for (const Table::Row &row : Table::rows())
        std::visit([&](const auto &slot) { (*out).*slot.member = Table::copied(this->*slot.member); }, row.slot);
    return out;
}

QString BWProjectConfig::versionString()
{
    const QString version = bw::Bundle::infoString(QStringLiteral("CFBundleVersion"));
    const QString shortVersion = bw::Bundle::infoString(QStringLiteral("CFBundleShortVersionString"));
    if (BWShare::isAppStore())
        return QStringLiteral("%1.%2").arg(shortVersion, version);
    const QString build = bw::Bundle::infoString(QStringLiteral("QXBuildNumber"));
    // Passing the strings to a single arg call replaces the placeholders in one pass, so a percent
    // sign followed by a digit inside one value is not taken for a placeholder.
    return QStringLiteral("%1.%2.%3 32-bit Edition").arg(version, shortVersion, build);
}

void BWProjectConfig::encodeWithCoder(KeyedArchiver &coder) const
{
    // "protectionPassword" is the one row not written: the password goes into the
    // credential store (writeToFile).
    for (const Table::Row &row : Table::rows()) {
        // The key is left out altogether and not written as an empty value, so on reading such a
        // row takes its missing value, and readFromFile knows to ask the credential store.
        if (!row.written)
            continue;
        const QString key = QString::fromLatin1(row.key);
        // The form goes along because the type of the field does not settle how it is stored. The
        // field is read directly and the record is not changed.
        std::visit([&](const auto &slot) { Table::encode(coder, key, row.form, this->*slot.member); }, row.slot);
    }
}

// Meant for a freshly constructed record: setSmoothTextAndLineArt compares with the value already
// held, so on a used record the notices would depend on its old contents. Keys in the archive that
// have no row are not looked at.
void BWProjectConfig::initWithCoder(KeyedUnarchiver &coder)
{
    // The record starts as a new one (language table included); every key then goes
    // through its setter, so pdfDPI and imageQuality post "DpiChanged", and
    // smoothTextAndLineArt posts it once more when it reads as true.
    for (const Table::Row &row : Table::rows()) {
        const QString key = QString::fromLatin1(row.key);
        std::visit(
            [&](const auto &slot) {
                using T = std::decay_t<decltype(slot.fresh)>;
                // For mobileSupport the decoder is not asked at all, so a record read from a file
                // has it true, although a new record starts with false.
                T value = row.storedValueIgnored ? slot.missing : Table::decode(coder, key, row.form, slot.missing);
                // Runs after decoding, so the row's own missing value is tested too and has to be
                // one the check accepts. For defaultZoom a stored 9 is replaced by 2 before the
                // setter sees it.
                if (slot.accepts && !slot.accepts(value))
                    value = slot.missing;
                (this->*slot.set)(std::move(value));
            },
            row.slot);
    }
}

// The name ties the class to its records in existing archives and must stay as it is for them to
// be read. The nested record classes are registered too because the issue, banner and host lists
// are stored as objects of those classes.
void BWProjectConfig::registerArchiveClasses(bw::archive::ClassRegistry &registry)
{
    registry.add<BWProjectConfig>(QStringLiteral("BWProjectConfig"));
    BWIssuesItem::registerArchiveClass(registry);
    BWAdBanner::registerArchiveClass(registry);
    BWFTPHost::registerArchiveClass(registry);
}

QByteArray BWProjectConfig::archiveData() const
{
    // The archiver holds the record through a shared pointer that must not own it.
    const std::shared_ptr<const BWProjectConfig> self(this, [](const BWProjectConfig *) {});
    // Declared after the pointer above, so it is destroyed first and does not outlive the pointer
    // it was given.
    bw::archive::KeyedArchiver archiver;
    // The cast only meets the parameter type. encodeWithCoder is const, so writing the record does
    // not alter it. The key must be the one fromArchiveData reads.
    archiver.encodeObject(kRootKey, std::const_pointer_cast<BWProjectConfig>(self));
    return archiver.finish(bw::archive::Format::Binary);
}

// Gives a null pointer for empty data and for data that the unarchiver cannot make sense of, so
// callers have to test the result before using it.
BWProjectConfigPtr BWProjectConfig::fromArchiveData(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    bw::archive::KeyedUnarchiver unarchiver(data, settingsClasses());
    if (!unarchiver.isValid())
        return nullptr;
    // Asks for the class by type, so that the root object is taken as a settings record and not as
    // one of the nested records, which are registered as well.
    return unarchiver.decodeObjectOfClass<BWProjectConfig>(kRootKey);
}

// Saving and loading must use the same name. Changing it would leave passwords stored earlier out
// of reach.
QString BWProjectConfig::passwordService()
{
    return QStringLiteral("book password");
}

// Different spellings of one path must lead to one account, so the path is made absolute against
// the current directory and then cleaned: "a/../b" under /home/x gives "/home/x/b". Symbolic links
// are not resolved, and a file that is moved or renamed has a different account.
QString BWProjectConfig::passwordAccount(const QString &settingsPath)
{
    return QDir::cleanPath(QFileInfo(settingsPath).absoluteFilePath());
}

bool BWProjectConfig::writeToFile(const QString &path, QString *error) const
{
    // The file comes first. If it cannot be written, the method stops before the credential store
    // is touched, and the password kept for the earlier file at this path remains.
    if (!bw::files::writeReplacing(path, archiveData(), error, bw::files::Durability::Synced))
        return false;
    const QString account = passwordAccount(path);
    // Clearing the password has to delete the stored entry. Otherwise readFromFile would find no
    // password in the file, take the old one from the store and bring it back.
    if (m_protectionPassword.isEmpty())
        bw::credentials::remove(passwordService(), account);
    else
        bw::credentials::store(passwordService(), account, m_protectionPassword);
    return true;
}

// Returns null for whatever keeps the record from being read: no such file, one that is too large
// or cannot be opened, or contents that do not decode. The reason is not reported.
BWProjectConfigPtr BWProjectConfig::readFromFile(const QString &path)
{
    QFile file(path);
    // The tests run from left to right, so the size is checked before the file is opened and read
    // into memory as a whole. A directory fails isFile, and a file of exactly 64 MiB is still
    // accepted.
    if (path.isEmpty() || !QFileInfo(path).isFile() || file.size() > kMaxSettingsFileSize
        || !file.open(QIODevice::ReadOnly))
        return nullptr;
    BWProjectConfigPtr config = fromArchiveData(file.readAll());
    if (!config)
        return nullptr;
    // Files written before passwords moved out of settings files carry the password
    // themselves; that one is taken. Otherwise the store keeps it under the file's path.
    if (config->protectionPassword().isEmpty()) {
        // Having no entry is a normal result, since writeToFile keeps none for an empty password,
        // and the record then stays as decoded. The account is built by the same function as on
        // saving, which is what makes the two match.
        if (const auto kept = bw::credentials::lookup(passwordService(), passwordAccount(path)))
            config->setProtectionPassword(*kept);
    }
    return config;
}
