// Runs one end-to-end case against the built binary.
//
// A case folder holds:
//   args       one argument per line (may be absent: no arguments)
//   fixture    optional name of a shared fixture under tests/e2e/fixtures/,
//              copied into a fresh working directory first
//   repo/      optional fixture copied into that directory (over the shared
//              one, file by file)
//   setup      optional shell script run in that directory first
//   env        optional KEY=VALUE lines added to the environment; {PYTHON}
//              stands for the interpreter given as the third argument
//   stdout, stderr, exit_code   the expected results (absent: empty / 0)
//   verify     optional shell script run afterwards; it must exit 0
// In expected texts, {ROOT} stands for the working directory and {SECONDS}
// for an elapsed time such as 0.1. Both scripts
// see the binary as $QUORV, for cases that need more than one run.

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path, bool* present = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (present) *present = static_cast<bool>(in);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string shell_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

int run_shell(const std::string& command) {
    int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The actual text with every elapsed time that stands where the expected
// text has {SECONDS} written as {SECONDS}.
std::string mark_seconds(const std::string& expected, const std::string& actual) {
    const std::string marker = "{SECONDS}";
    std::string out;
    std::size_t e = 0;
    std::size_t a = 0;
    for (std::size_t at = expected.find(marker); at != std::string::npos; at = expected.find(marker, e)) {
        const std::string before = expected.substr(e, at - e);
        if (actual.compare(a, before.size(), before) != 0) return actual;
        out += before;
        a += before.size();
        std::size_t end = a;
        while (end < actual.size() && std::isdigit(static_cast<unsigned char>(actual[end]))) ++end;
        if (end == a || end + 1 >= actual.size() || actual[end] != '.' ||
            !std::isdigit(static_cast<unsigned char>(actual[end + 1])))
            return actual;
        out += marker;
        a = end + 2;
        e = at + marker.size();
    }
    return out + actual.substr(a);
}

bool compare(const std::string& what, const std::string& expected, const std::string& raw_actual) {
    const std::string actual = mark_seconds(expected, raw_actual);
    if (expected == actual) return true;
    std::cerr << "--- " << what << " differs\n--- expected:\n" << expected << "\n--- actual:\n" << actual << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::cerr << "usage: e2e_runner QUORV CASE_DIR [PYTHON]\n";
        return 2;
    }
    const fs::path binary = fs::absolute(argv[1]);
    const fs::path case_dir = fs::absolute(argv[2]);

    std::string pattern = (fs::temp_directory_path() / "quorv-e2e-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 2;
    const fs::path scratch = fs::canonical(pattern);
    // A fixed name, so that names derived from the directory (such as a
    // skill identity) are the same in every run.
    const fs::path work = scratch / "repo";
    fs::create_directory(work);
    const std::string shared = trim(read_file(case_dir / "fixture"));
    if (!shared.empty()) {
        const fs::path shared_dir = case_dir.parent_path().parent_path() / "fixtures" / shared;
        if (!fs::is_directory(shared_dir)) {
            std::cerr << "no shared fixture " << shared_dir << "\n";
            return 2;
        }
        fs::copy(shared_dir, work, fs::copy_options::recursive);
    }
    if (fs::exists(case_dir / "repo"))
        fs::copy(case_dir / "repo", work, fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    std::string env_prefix = "env -u NO_COLOR ";
    for (const std::string& line : read_lines(case_dir / "env"))
        if (!line.empty()) env_prefix += shell_quote(replace_all(line, "{PYTHON}", argc == 4 ? argv[3] : "")) + " ";

    const std::string script_env = env_prefix + "QUORV=" + shell_quote(binary.string()) + " ";
    if (fs::exists(case_dir / "setup")) {
        std::string setup = "cd " + shell_quote(work.string()) + " && " + script_env + "sh " +
                            shell_quote((case_dir / "setup").string()) + " >/dev/null";
        if (run_shell(setup) != 0) {
            std::cerr << "setup failed\n";
            return 1;
        }
    }

    std::string command = "cd " + shell_quote(work.string()) + " && " + env_prefix + shell_quote(binary.string());
    for (const std::string& argument : read_lines(case_dir / "args")) command += " " + shell_quote(argument);
    const fs::path out_file = scratch / "stdout";
    const fs::path err_file = scratch / "stderr";
    command += " </dev/null >" + shell_quote(out_file.string()) + " 2>" + shell_quote(err_file.string());
    int code = run_shell(command);

    std::string root = work.string();
    // QUORV_E2E_ACCEPT=1 rewrites the expected standard output from this
    // run, for reviewing with `git diff` after a rule family lands.
    if (std::getenv("QUORV_E2E_ACCEPT") != nullptr) {
        const std::string actual = replace_all(read_file(out_file), root, "{ROOT}");
        if (actual != read_file(case_dir / "stdout")) std::ofstream(case_dir / "stdout", std::ios::binary) << actual;
    }
    bool ok = true;
    ok &= compare("stdout", replace_all(read_file(case_dir / "stdout"), "{ROOT}", root), read_file(out_file));
    ok &= compare("stderr", replace_all(read_file(case_dir / "stderr"), "{ROOT}", root), read_file(err_file));
    bool has_code = false;
    std::string expected_code = read_file(case_dir / "exit_code", &has_code);
    int wanted = has_code ? std::atoi(expected_code.c_str()) : 0;
    if (code != wanted) {
        std::cerr << "--- exit code: expected " << wanted << ", actual " << code << "\n";
        ok = false;
    }

    if (fs::exists(case_dir / "verify")) {
        std::string verify = "cd " + shell_quote(work.string()) + " && " + script_env + "sh " +
                             shell_quote((case_dir / "verify").string());
        if (run_shell(verify) != 0) {
            std::cerr << "--- verify failed\n";
            ok = false;
        }
    }

    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return ok ? 0 : 1;
}
