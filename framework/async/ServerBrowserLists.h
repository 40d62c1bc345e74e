// wzServerScanGUI: the server browser's lists in a menu GUI's state: the rows of the server list
// and of the friends list, scan progress, the selected server's details and tooltip, and the
// player's sorting and filtering. A click on a column header steps that column through its sort
// and filter states; the column clicked last decides first.
#pragma once

#include "baselib/text/Str.h"
#include "framework/async/NetworkSystem.h"

#include <algorithm>
#include <utility>
#include <vector>

class hxUserInterface;

constexpr int BROWSER_FILTER_COLUMNS = 11;
constexpr int BROWSER_MAX_ACTIVE_FILTERS = 64;

// Sorts row numbers with a three-way comparison: Bentley and McIlroy's quicksort (insertion sort
// below 7 rows, median of three above 7, pseudo-median of nine above 40, three-way partitions).
template <class Compare>
void BrowserSortRows(int* rows, int count, Compare compare);

class wzServerScanGUI {
public:
    wzServerScanGUI();
    ~wzServerScanGUI();
    wzServerScanGUI(const wzServerScanGUI&) = delete;
    wzServerScanGUI& operator=(const wzServerScanGUI&) = delete;

    void SetUp(hxUserInterface* gui, const char* serverListName, const char* friendsListName);
    void Shutdown();
    void Clear();

    // ---- the browser's notifications ----
    void StartScan(bool keepList);
    void NewServer(int entryIndex);
    void Scanning(const char* addressText);
    void RefreshComplete();
    void FriendUpdate(int row);
    void AddFriendRow(int friendIndex);
    // The friend's rows point at the entry and are written again.
    void FriendOnline(int friendIndex, int entryIndex);
    void ClearFriendRows();

    // ---- the menu's operations ----
    void Sort(int column);
    bool IsAFavorite(int row);
    bool IsTooBig(int row);
    void UpdateServerDetails(int row);
    void UpdateTooltip(bool mainMenuActive);
    void AddToFavoritesList(int row);
    void RemoveFromFavoritesList(int row);
    hxNetAddress GetFriendServer(int row);
    void SortFriendsByName();
    void SortFriendsByClan();
    void RemoveFromFriendsList(int row);

    // ---- the game's filters ----
    void AddFilter(const hxServerFilter& filter);
    bool RemoveFilter(const hxServerFilter& filter);
    void UpdateFilter(const hxServerFilter& filter, bool activate);
    bool IsFilterActive(const hxServerFilter& filter) const;

    void Resort();
    hxStr BuildListString(int entryIndex) const;
    hxStr BuildFriendsListString(int row) const;

    // ---- state, for the menu and tests ----
    int NumRows() const { return int(rows.size()); }
    int RowEntry(int row) const { return row >= 0 && row < NumRows() ? rows[size_t(row)] : -1; }
    int NumFriendRows() const { return int(friendRows.size()); }
    int FriendRowFriend(int row) const { return row >= 0 && row < NumFriendRows() ? friendRows[size_t(row)].friendIndex : -1; }
    int NumActiveFilters() const;
    // The active record at that place, or null.
    const hxServerFilter* ActiveFilter(int place) const;
    const char* SortNotice() const { return sortNotice.Text(); }

    // The built-in records: column, state order, label and operations.
    static int NumBuiltInFilters();
    static const hxServerFilter& BuiltInFilter(int index);

private:
    struct FriendRow {
        int friendIndex;
        int entryIndex;   // -1 on no known server
    };
    bool HasGUI(const char* warning) const;
    void StateChanged() const;
    void SetListVar(const char* list, const char* suffix, int row, const char* value);
    void RemoveListVar(const char* list, const char* suffix, int row);
    hxStr ListKey(const char* list, const char* suffix, int row) const;
    void WriteRow(int row);
    void WriteFriendRow(int row);
    void RemoveServerRows();
    void RemoveFriendRows();
    void SetProgress(const char* notice, float pct);
    void TakeOutActive(int place);
    void PushActive(const hxServerFilter& filter);
    int FindActive(int column) const;
    void SortFriends(bool byClan);

    hxUserInterface* gui = nullptr;
    hxStr serverListName;
    hxStr friendsListName;
    std::vector<int> rows;
    int rowsWritten = 0;
    std::vector<FriendRow> friendRows;
    std::vector<hxServerFilter> gameFilters[BROWSER_FILTER_COLUMNS];
    hxServerFilter active[BROWSER_MAX_ACTIVE_FILTERS] = {};
    bool activeUsed[BROWSER_MAX_ACTIVE_FILTERS] = {};
    hxStr sortNotice;
};

// The main menu's lists ("serverlist" and "friendslist" over the GUI "guis/mainmenu.gui"): set
// up once the GUI manager runs, so the game's filters have a home, and shut down before it stops.
void StartMainMenuServerLists();
void StopMainMenuServerLists();
wzServerScanGUI& MainMenuServerLists();

// ---- the sort ----

namespace browser_sort {

template <class Compare>
inline int Median3(int* a, int i, int j, int k, Compare& compare) {
    return compare(a[i], a[j]) < 0 ? (compare(a[j], a[k]) < 0 ? j : (compare(a[i], a[k]) < 0 ? k : i))
                                   : (compare(a[j], a[k]) > 0 ? j : (compare(a[i], a[k]) < 0 ? i : k));
}

inline void SwapRange(int* a, int i, int j, int n) {
    for (int m = 0; m < n; m++) {
        const int t = a[i + m];
        a[i + m] = a[j + m];
        a[j + m] = t;
    }
}

}  // namespace browser_sort

template <class Compare>
void BrowserSortRows(int* a, int n, Compare compare) {
    using namespace browser_sort;
    for (;;) {
        if (n < 7) {
            for (int i = 1; i < n; i++) {
                for (int j = i; j > 0 && compare(a[j - 1], a[j]) > 0; j--) std::swap(a[j - 1], a[j]);
            }
            return;
        }
        int m = n / 2;
        if (n > 7) {
            int l = 0;
            int r = n - 1;
            if (n > 40) {
                const int s = n / 8;
                l = Median3(a, l, l + s, l + 2 * s, compare);
                m = Median3(a, m - s, m, m + s, compare);
                r = Median3(a, r - 2 * s, r - s, r, compare);
            }
            m = Median3(a, l, m, r, compare);
        }
        std::swap(a[0], a[m]);
        int pa = 1, pb = 1;
        int pc = n - 1, pd = n - 1;
        for (;;) {
            int c;
            while (pb <= pc && (c = compare(a[pb], a[0])) <= 0) {
                if (c == 0) std::swap(a[pa++], a[pb]);
                pb++;
            }
            while (pb <= pc && (c = compare(a[pc], a[0])) >= 0) {
                if (c == 0) std::swap(a[pc], a[pd--]);
                pc--;
            }
            if (pb > pc) break;
            std::swap(a[pb++], a[pc--]);
        }
        int s = std::min(pa, pb - pa);
        SwapRange(a, 0, pb - s, s);
        s = std::min(pd - pc, n - 1 - pd);
        SwapRange(a, pb, n - s, s);
        const int left = pb - pa;
        const int right = pd - pc;
        // The smaller side by recursion, the larger by the loop: the depth stays logarithmic.
        if (left < right) {
            if (left > 1) BrowserSortRows(a, left, compare);
            a += n - right;
            n = right;
        } else {
            if (right > 1) BrowserSortRows(a + n - right, right, compare);
            n = left;
        }
        if (n <= 1) return;
    }
}
