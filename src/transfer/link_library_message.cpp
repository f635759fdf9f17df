/*
 * Builds the Japanese message shown when the device link library cannot be loaded. It gives a
 * heading, the library path, a reason chosen by the problem kind, and how to name another library
 * by option or environment variable.
 */
#include "transfer/link_library_message.h"

#include "system/error_text.h"

namespace tavenmori {

namespace {

std::string reason(const LinkLibraryProblem& problem) {
    using Kind = LinkLibraryProblem::Kind;
    switch (problem.kind) {
        case Kind::RelativePath:
            return "ライブラリは「/」で始まる絶対パスで指定してください（検索パスからは探しません）。";
        case Kind::CannotOpen:
            return "ファイルを開けません: " + system::errorText(problem.error);
        case Kind::UnguardedFolder:
            return "途中のフォルダー " + problem.folder +
                   " はほかのユーザーも書き換えられるため、ライブラリが差し替えられるおそれがあります。";
        case Kind::NotARegularFile:
            return "通常のファイルではありません。";
        case Kind::AnotherOwner:
            return "別のユーザー（uid " + std::to_string(problem.owner) +
                   "）のファイルです。読み込むのは自分かrootのファイルだけです。";
        case Kind::WritableByOthers:
            return "グループやほかのユーザーも書き込めるファイルです。ほかの人が書き換えられるライブラリは読"
                   "み込み"
                   "ません。";
        case Kind::NotALibrary:
            return "ライブラリとして読み込めません: " + problem.loaderText;
        case Kind::MissingOperations: {
            std::string names;
            for (const std::string& name : problem.missingOperations) {
                // Names are joined with ", "; for example, open and close become "open, close".
                names.append(names.empty() ? "" : ", ").append(name);
            }
            return "デバイスリンクの操作がありません: " + names;
        }
    }
    // A kind outside the listed ones falls back to a general cannot-load text.
    return "読み込めません。";
}

}  // namespace

std::string linkLibraryProblemDetail(const LinkLibraryProblem& problem) {
    // The parts are joined with newlines, which puts the path on a line of its own.
    return "デバイスリンクのライブラリを読み込めませんでした:\n" + problem.path + "\n" + reason(problem) +
           "\n--link-library か QUORVEL_LINK_LIBRARY "
           "で使えるライブラリを指定してから、もう一度送ってください。";
}

}  // namespace tavenmori
