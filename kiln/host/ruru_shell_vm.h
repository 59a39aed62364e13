// The shell's target machines: the abstract record of one machine and the
// record of a machine reached over TCP through the on-the-fly client.
#pragma once

#include <memory>
#include <string>
#include <vector>

class Ruru_Shell_VM {
public:
    virtual ~Ruru_Shell_VM() = default;
    virtual std::unique_ptr<Ruru_Shell_VM> copy() const = 0;
    // Each operation is true when its request went out; otherwise it
    // appends its failure message to `result`.
    virtual bool add_shred(const std::vector<std::string>& args, std::string& result) = 0;
    virtual bool remove_shred(const std::vector<std::string>& args, std::string& result) = 0;
    virtual bool remove_all(std::string& result) = 0;
    virtual bool remove_last(std::string& result) = 0;
    virtual bool replace_shred(const std::vector<std::string>& args, std::string& result) = 0;
    virtual bool status(std::string& result) = 0;
    virtual bool kill(std::string& result) = 0;
    virtual std::string fullname() const = 0;
};

class Ruru_Shell_Network_VM : public Ruru_Shell_VM {
public:
    Ruru_Shell_Network_VM(std::string host, int port_number) : hostname(std::move(host)), port(port_number) {}

    std::unique_ptr<Ruru_Shell_VM> copy() const override;
    bool add_shred(const std::vector<std::string>& args, std::string& result) override;
    bool remove_shred(const std::vector<std::string>& args, std::string& result) override;
    bool remove_all(std::string& result) override;
    bool remove_last(std::string& result) override;
    bool replace_shred(const std::vector<std::string>& args, std::string& result) override;
    bool status(std::string& result) override;
    bool kill(std::string& result) override;
    std::string fullname() const override;

    std::string hostname;
    int port;

private:
    // Sends `command` followed by `args` through the on-the-fly client;
    // on nothing sent appends `failure` and returns false.
    bool send(const char* command, const std::vector<std::string>& args, const char* failure, std::string& result);
};
