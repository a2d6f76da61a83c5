/*
 * Starts a program found on PATH, waits for it to end and turns its wait status into a single exit
 * code.
 */
#include "common/ExecutarPrograma.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "base/Erros.h"

extern char** environ;

int ExecutarPrograma(std::vector<std::string> AArgumentos, const std::filesystem::path& ASaida) {
    std::vector<char*> argv;
    for (auto& a : AArgumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, ASaida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Actions run in order: descriptor 1 must already be the file when 2 is copied from it, so
    // both streams share one offset.
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    pid_t pid = -1;
    const int erro = ::posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro == ENOENT) return -1;
    if (erro != 0) throw EOSError(erro, "posix_spawnp " + AArgumentos[0]);
    int estado = 0;
    if (::waitpid(pid, &estado, 0) != pid) throw EOSError(errno, "waitpid");
    // For example, a program ended by SIGKILL (9) gives 137.
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}
