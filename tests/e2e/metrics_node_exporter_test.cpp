// node_exporter serves the file that inventory-host writes: node_exporter runs on a free loopback
// port with only its textfile collector, reading the directory the file was written to.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>

#include "support/metrics_support.h"

namespace {

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

const char kNodeExporter[] = "/usr/bin/prometheus-node-exporter";

// A loopback port that nothing listens on at the moment.
unsigned short FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// node_exporter with only the textfile collector, stopped when the object goes.
class TNodeExporter {
  public:
    TNodeExporter(const std::string& textfileDirectory, unsigned short port) : fPort(port) {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const std::vector<std::string> words = {
            kNodeExporter, "--collector.disable-defaults", "--collector.textfile",
            "--collector.textfile.directory=" + textfileDirectory,
            "--web.listen-address=127.0.0.1:" + std::to_string(port)};
        std::vector<char*> argv;
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        fPid = ::fork();
        if (fPid < 0) throw std::runtime_error("fork failed");
        if (fPid == 0) {
            ::dup2(pipeFds[1], STDERR_FILENO);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        fLog = pipeFds[0];
    }
    ~TNodeExporter() {
        ::kill(fPid, SIGTERM);
        int status = 0;
        while (::waitpid(fPid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(fLog);
    }
    TNodeExporter(const TNodeExporter&) = delete;
    TNodeExporter& operator=(const TNodeExporter&) = delete;

    // GET /metrics once the server answers; false when it has not by the deadline or has exited.
    // Between attempts it waits on the server's log, never for a fixed time.
    bool Scrape(std::string& body, std::chrono::seconds patience = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (TryScrape(body)) return true;
            if (!WaitForLog(std::chrono::milliseconds(50))) return false;
        }
        return false;
    }
    const std::string& Log() const { return fLogText; }

  private:
    bool TryScrape(std::string& body) {
        try {
            boost::asio::io_context context;
            tcp::socket socket(context);
            socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), fPort));
            http::request<http::empty_body> request(http::verb::get, "/metrics", 11);
            request.set(http::field::host, "127.0.0.1");
            http::write(socket, request);
            boost::beast::flat_buffer buffer;
            http::response<http::string_body> response;
            http::read(socket, buffer, response);
            if (response.result() != http::status::ok) return false;
            body = response.body();
            return true;
        } catch (const boost::system::system_error&) {
            return false;
        }
    }
    // Reads what the server logs for up to timeout; false once it has exited.
    bool WaitForLog(std::chrono::milliseconds timeout) {
        pollfd fd = {fLog, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return true;
        char buffer[4096];
        const ssize_t count = ::read(fLog, buffer, sizeof buffer);
        if (count <= 0) return false;
        fLogText.append(buffer, static_cast<size_t>(count));
        return true;
    }

    unsigned short fPort;
    pid_t fPid = -1;
    int fLog = -1;
    std::string fLogText;
};

TEST(MetricsNodeExporterTest, ServesTheFullInventoryFileWithTheSameSeries) {
    TScratchDirectory textfiles;
    const std::string path = textfiles.Path() + "/lsi_controller.prom";
    const TInventoryRun run =
        RunInventoryHost("sas1064", {"--format", "prometheus", "--output", path});
    ASSERT_EQ(0, run.exitCode) << run.stderrText;
    const TExposition written = ParseExposition(e2e_detail::ReadWhole(path));
    ASSERT_FALSE(SamplesStartingWith(written, "lsi_physical_disk_state{").empty());

    // Another process may take the port between the probe and the start: try a few ports.
    std::string body;
    std::string log;
    for (int attempt = 0; attempt < 3 && body.empty(); ++attempt) {
        TNodeExporter exporter(textfiles.Path(), FreeLoopbackPort());
        if (!exporter.Scrape(body)) body.clear();
        log += exporter.Log();
    }
    ASSERT_FALSE(body.empty()) << log;

    const TExposition served = ParseExposition(body);
    EXPECT_EQ(0, served.samples.at(SeriesKey("node_textfile_scrape_error", {}))) << log;
    EXPECT_EQ(SamplesStartingWith(written, "lsi_"), SamplesStartingWith(served, "lsi_"));
}

}  // namespace
