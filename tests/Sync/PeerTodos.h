#pragma once
// The other device's to-dos as the tests read them, and its requests.

#include "SyncTestServers.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirelda::test {

struct PeerTodo {
    std::string uid;
    std::string summary;
    std::string category;
    std::optional<double> due;
    bool completed = false;
    int priority = 0;
    std::string description;
};

inline std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// uid -> to-do, of everything the peer sees in the task list.
inline std::map<std::string, PeerTodo> peerTodos(CalDAVPeer& peer, std::vector<std::string>* uidsInOrder = nullptr)
{
    std::string answer = peer.ask("{\"op\": \"list\"}");
    std::map<std::string, PeerTodo> todos;
    std::size_t start = 0;
    while (!answer.empty() && start <= answer.size()) {
        std::size_t end = answer.find('\x1e', start);
        std::string record = answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::vector<std::string> fields;
        std::size_t fieldStart = 0;
        while (true) {
            std::size_t fieldEnd = record.find('\x1f', fieldStart);
            fields.push_back(record.substr(fieldStart, fieldEnd == std::string::npos ? std::string::npos : fieldEnd - fieldStart));
            if (fieldEnd == std::string::npos) break;
            fieldStart = fieldEnd + 1;
        }
        if (fields.size() == 7) {
            PeerTodo todo{fields[0], fields[1], fields[2], std::nullopt, fields[4] == "1", std::stoi(fields[5]), fields[6]};
            if (!fields[3].empty()) todo.due = std::stod(fields[3]);
            if (uidsInOrder) uidsInOrder->push_back(todo.uid);
            todos[todo.uid] = todo;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return todos;
}

inline bool peerAdd(CalDAVPeer& peer, const std::string& uid, const std::string& summary, double due,
                    const std::string& category = "")
{
    std::string request = "{\"op\": \"add\", \"uid\": " + jsonString(uid) + ", \"summary\": " + jsonString(summary) +
                          ", \"due\": " + std::to_string(due);
    if (!category.empty()) request += ", \"category\": " + jsonString(category);
    return peer.ask(request + "}") == "{\"ok\": true}";
}

// fields: the JSON members to change, e.g. "\"summary\": \"x\", \"completed\": true".
inline bool peerEdit(CalDAVPeer& peer, const std::string& uid, const std::string& fields)
{
    return peer.ask("{\"op\": \"edit\", \"uid\": " + jsonString(uid) + ", " + fields + "}") == "{\"ok\": true}";
}

inline bool peerDelete(CalDAVPeer& peer, const std::string& uid)
{
    return peer.ask("{\"op\": \"delete\", \"uid\": " + jsonString(uid) + "}") == "{\"ok\": true}";
}

}  // namespace mirelda::test
