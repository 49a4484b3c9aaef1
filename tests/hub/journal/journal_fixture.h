/*
 * Gives each test its own root folder, cleared before and removed after, with ready-made records
 * to put in a journal. The root's name joins the process id, suite and test name, so tests running
 * side by side do not share files. Tests open their own Journal on folder, and may open several in
 * turn to act out a restart.
 */
#pragma once
// A scratch folder per test and the small helpers the journal's tests share.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Journal.h"

namespace TavroHub {

class JournalFolder : public ::testing::Test {
public:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() /
               ("tavro-journal-" + std::to_string(::getpid()) + "-" + info->test_suite_name() +
                "-" + info->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        // Only named here, not created, so a test's first Open starts with no journal folder.
        folder = (root / "journal").string();
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string Db() const { return JournalDatabase(folder); }

    static JournalEntry Entry(const std::string& key, const std::string& state,
                              const std::string& registerId = "front")
    {
        JournalEntry e;
        e.key = key;
        e.registerId = registerId;
        e.operation = "sale";
        e.request = R"({"route":"receipts","body":{"lines":[{"name":"Хлеб"}]}})";
        e.state = state;
        e.counterBefore = "4";
        // Pending and unknown records have no answer yet; "cancelled" counts as answered, but with
        // status 0 and no answer body.
        e.answered = state != "pending" && state != "unknown";
        e.httpStatus = state == "closed" ? 200 : 0;
        if (state == "closed") e.answer = {{"outcome", "closed"}, {"receipt_number", "5"}};
        return e;
    }

    void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    std::filesystem::path root;
    std::string folder;
};

} // namespace TavroHub
