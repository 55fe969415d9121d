// The system message table: the texts of the codes that the library, its
// tests and the emulation itself report, in en-US and ru-RU, as Windows (here:
// Wine 8.0) words them.
#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "messages/message_tables.h"
#include "testing.h"

namespace {

constexpr DWORD kEnglish = 0x0409;
constexpr DWORD kRussian = 0x0419;

// One row holds both languages, so a code found in the table has a text for either; both pointers
// must be non-null because FindSystemMessage assigns them to a string.
struct SystemMessage {
    DWORD code;
    const char16_t* english;
    const char16_t* russian;
};

// Sorted by code.
constexpr SystemMessage kMessages[] = {
    {0, u"Success.\r\n", u"Выполнено успешно.\r\n"},
    {2, u"File not found.\r\n", u"Файл не найден.\r\n"},
    {3, u"Path not found.\r\n", u"Путь не найден.\r\n"},
    {5, u"Access denied.\r\n", u"Доступ запрещён.\r\n"},
    {6, u"Invalid handle.\r\n", u"Неверный дескриптор.\r\n"},
    {8, u"Not enough memory.\r\n", u"Недостаточно памяти для выполнения команды.\r\n"},
    {13, u"Invalid data.\r\n", u"Неверные данные.\r\n"},
    {14, u"Out of memory.\r\n", u"Недостаточно памяти для завершения операции.\r\n"},
    {50, u"Request not supported.\r\n", u"Сетевой запрос не поддерживается.\r\n"},
    {87, u"Invalid parameter.\r\n", u"Неверный параметр.\r\n"},
    {120, u"Call not implemented.\r\n", u"Функция не реализована.\r\n"},
    {122, u"Insufficient buffer.\r\n", u"Недостаточный объём буфера.\r\n"},
    {123, u"Invalid name.\r\n", u"Неверное имя.\r\n"},
    {126, u"Module not found.\r\n", u"Модуль не найден.\r\n"},
    {127, u"Procedure not found.\r\n", u"Процедура не найдена.\r\n"},
    {183, u"File already exists.\r\n", u"Файл уже существует.\r\n"},
    {203, u"Environment variable not found.\r\n", u"Переменная окружения не найдена.\r\n"},
    {234, u"More data available.\r\n", u"Имеются дополнительные данные.\r\n"},
    {259, u"No more data available.\r\n", u"Данных больше нет.\r\n"},
    {317, u"Message 0x%1 not found in file %2.\r\n", u"Сообщение 0x%1 не найдено в файле %2.\r\n"},
    {1009, u"Registry corrupt.\r\n", u"База данных реестра повреждена.\r\n"},
    {1010, u"Invalid key.\r\n", u"Неверный ключ реестра.\r\n"},
    {1011, u"Can't open registry key.\r\n", u"Не удаётся открыть ключ реестра.\r\n"},
    {1012, u"Can't read registry key.\r\n", u"Невозможно прочитать ключ реестра.\r\n"},
    {1013, u"Can't write registry key.\r\n", u"Невозможно записать ключ реестра.\r\n"},
    {1018, u"Key deleted.\r\n", u"Раздел удалён.\r\n"},
    {1114, u"DLL initialization failed.\r\n", u"Инициализация DLL не удалась.\r\n"},
    {1812, u"Resource data not found.\r\n", u"Раздел ресурсов не найден.\r\n"},
    {1813, u"Resource type not found.\r\n", u"Тип ресурсов не найден.\r\n"},
    {1815, u"Resource language not found.\r\n", u"Язык ресурсов не найден.\r\n"},
};

// Guards g_added alone. The table above is constant and is read without a lock.
std::mutex g_added_mutex;
std::vector<emu::Message> g_added;

// Takes the first match in list order, which is what lets a later AddSystemMessages override an
// earlier one. The text is copied under the lock, so a reset right afterwards cannot affect the
// caller's string.
bool FindAdded(DWORD code, DWORD language, std::u16string* text) {
    std::lock_guard lock(g_added_mutex);
    for (const emu::Message& m : g_added) {
        if (m.code == code && m.language == language) {
            *text = m.text;
            return true;
        }
    }
    return false;
}

}  // namespace

namespace emu {

void AddSystemMessages(std::vector<Message> messages) {
    std::lock_guard lock(g_added_mutex);
    // New batches go in front: after {A, B} and then {C}, the order is C, A, B, so C wins over an
    // older message with the same code and language. Within one batch, the earlier duplicate wins.
    g_added.insert(g_added.begin(), messages.begin(), messages.end());
}

}  // namespace emu

namespace emu::internal {

void ResetSystemMessages() {
    std::lock_guard lock(g_added_mutex);
    g_added.clear();
}

// Language 0 is the user's default, en-US. Any other language than the two
// of the table is not installed, which Windows reports as a missing MUI file.
DWORD FindSystemMessage(DWORD code, DWORD language, std::u16string* text) {
    // Language 0 is replaced before any comparison, so an added message is found only if it is
    // stored under 0x0409 or 0x0419; one stored under 0 would not match.
    if (language == 0) language = kEnglish;
    // This check comes before both lookups, so an unsupported language gives the same error
    // whether or not the code exists.
    if (language != kEnglish && language != kRussian) return ERROR_MUI_FILE_NOT_FOUND;
    // Added messages are searched before the table, so tests can replace a built-in text as well
    // as add a new code.
    if (FindAdded(code, language, text)) return ERROR_SUCCESS;
    // The binary search depends on kMessages staying sorted by code; a row out of place could make
    // other codes unfindable.
    const auto* it = std::lower_bound(std::begin(kMessages), std::end(kMessages), code,
                                      [](const SystemMessage& m, DWORD c) { return m.code < c; });
    // lower_bound gives the first code that is not smaller, so a hit must be confirmed: code 4
    // lands on the row for 5 and is refused, and 1816 runs off the end.
    if (it == std::end(kMessages) || it->code != code) return ERROR_MR_MID_NOT_FOUND;
    *text = language == kEnglish ? it->english : it->russian;
    // The text goes back raw: inserts such as the %1 and %2 of message 317 are expanded later by
    // FormatMessageW.
    return ERROR_SUCCESS;
}

}  // namespace emu::internal
