/*
 * Helpers for the operation page tests. ReadAll, WriteAll and Bytes move whole files and byte
 * vectors into QByteArray form. MakeInput builds the file each page is given, Expected rebuilds on
 * its own what the watch or CSV should then hold, and Received fetches what actually arrived.
 * CommandCount and TransferCommandsSent read the simulated watch's request log. init and cleanup
 * give every test row a new bus, temporary folder and backend, and tear them down with the dialog
 * first.
 */
#include "PagesFixture.h"

#include "CourseMaker.h"
#include "CourseWriter.h"
#include "CsvFile.h"
#include "CsvSections.h"
#include "CsvWriter.h"
#include "DeviceLink.h"
#include "FirmwareMaker.h"

#include <nlohmann/json.hpp>

#include <fstream>

// A file that cannot be opened reads as empty, so it never equals a non-empty expected result.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this void function on failure and record it against the running
// test; the caller carries on regardless.
void WriteAll(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
}

QByteArray Bytes(const std::vector<uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void PagesFixture::OperationPageRows()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("play data") << kPlayDataTab;
    QTest::newRow("course") << kCourseTab;
    QTest::newRow("firmware") << kFirmwareTab;
}

// The bus must exist before its backend is taken from it; the scripted dialogs and recorded
// messages are reset so answers and records never carry over from the previous row.
void PagesFixture::init()
{
    m_bus = std::make_unique<teedesk::test::TestBus>();
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_backend = m_bus->Backend();
    m_fileDialogs = ScriptedFileDialogs();
    m_messages.Clear();
    m_messages.whileShown = nullptr;
}

// The dialog is built on *m_backend, so it is destroyed first, then the watch, backend and bus.
// Resetting g_bTransferBusy keeps a row that ended mid-transfer from failing the next row's
// ExpectIdle.
void PagesFixture::cleanup()
{
    m_dialog.reset();
    m_watch.reset();
    m_backend.reset();
    m_bus.reset();
    m_folder.reset();
    g_bTransferBusy = 0;
}

QString PagesFixture::MakeInput(int tab, Input input, uint16_t modelIndex) const
{
    const QString folder = m_folder->path();
    if (input == Input::Missing)
        return folder + "/missing.bin";
    if (input == Input::Unwritable) {
        // A folder with this name makes the path impossible to open as a file.
        QDir(folder).mkdir("taken.csv");
        return folder + "/taken.csv";
    }
    const bool other = input == Input::WrongModel;
    if (tab == kFirmwareTab) {
        teedesk::tools::FirmwareRecipe recipe;
        // WrongModel swaps kModelBandA for kModelBandF, and any other model for kModelBandA.
        const uint16_t otherModel = modelIndex == teedesk::kModelBandA ? teedesk::kModelBandF : teedesk::kModelBandA;
        recipe.modelIndex = other ? otherModel : modelIndex;
        recipe.bodySize = 3000;
        const teedesk::tools::MadeFirmware made = teedesk::tools::MakeFirmware(recipe);
        if (!made.error.empty())
            qFatal("firmware: %s", made.error.c_str());
        const QString path = folder + "/firmware.bin";
        WriteAll(path, made.bytes);
        return path;
    }
    if (tab == kCourseTab) {
        // Version 4 files are for the LK-Band A, version 2 files for the others.
        const bool bandA = (modelIndex == teedesk::kModelBandA) != other;
        std::ifstream in(std::string(COURSE_FIXTURES) + (bandA ? "/banda-v4.json" : "/kanto-v2.json"));
        const auto description = teedesk::tools::ParseCourseDescription(nlohmann::json::parse(in));
        const QString path = folder + "/course.dat";
        WriteAll(path, teedesk::tools::MakeCourseFile(description));
        return path;
    }
    // For play data only the path is returned; the file is created by the page's import.
    return folder + "/play.csv";
}

QByteArray PagesFixture::Expected(int tab, const QString& input, uint16_t modelIndex, int sessionsWritten) const
{
    if (tab == kFirmwareTab)
        return ReadAll(input);
    if (tab == kCourseTab) {
        teedesk::CourseImage image;
        // Anything but Ready yields an empty array, which the caller rejects before comparing.
        if (teedesk::PrepareCourseImage(input.toStdString(), modelIndex, image) != teedesk::CoursePrepareStatus::Ready)
            return {};
        return QByteArray(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    }
    // What convert-session writes for the same sessions.
    const QString path = m_folder->path() + "/expected.csv";
    auto output = teedesk::CsvFile::Create(path.toStdString());
    if (!output)
        return {};
    {
        teedesk::CsvWriter file(*output, modelIndex);
        bool written = file.ready() && teedesk::WriteFileStart(file);
        for (int k = 0; k < sessionsWritten && written; ++k)
            written = teedesk::WriteSession(file, uint32_t(k), m_options.sessions[size_t(k)]);
        if (!output->Close() || !written)
            return {};
    }
    return ReadAll(path);
}

QByteArray PagesFixture::Received(int tab, const QString& input) const
{
    if (tab == kFirmwareTab)
        return Bytes(m_watch->ReceivedFirmware());
    if (tab == kCourseTab)
        return Bytes(m_watch->ReceivedCourse());
    return ReadAll(input);
}

int PagesFixture::CommandCount(uint8_t command) const
{
    int count = 0;
    for (const auto& request : m_watch->requests())
        count += request.command == command;
    return count;
}

// This relies on every transfer command lying numerically between Command::Firmware and
// Command::Session.
bool PagesFixture::TransferCommandsSent() const
{
    for (const auto& request : m_watch->requests())
        if (request.command >= teedesk::Command::Firmware && request.command <= teedesk::Command::Session)
            return true;
    return false;
}
