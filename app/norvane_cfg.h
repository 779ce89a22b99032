// NORVANE_CFG: the monitor's configuration file, with its trace-server and origin entries.
#pragma once

#include "xbase.h"
#include "xfilecfg.h"
#include "xpath.h"
#include "xstring.h"
#include "xvector.h"

/// The configuration's name: its file is Norvane.ini in the root path.
#define NORVANE_CFG_NAME u"Norvane"
#define NORVANE_CFG_NSERVERS 10
#define NORVANE_CFG_NORIGINS 64

/// What a trace-server entry is.
enum NORVANE_SERVERTYPE : XBYTE {
  NORVANE_SERVERTYPE_UNUSED = 0,
  NORVANE_SERVERTYPE_UDP = 1,
  NORVANE_SERVERTYPE_UART = 2,
};

/// One trace-server entry: a UDP endpoint ("host:port", optionally with scheme, login and
/// resource) or a serial line ("0,115200,8,N,1,NONE": port number without "COM", baud rate,
/// data bits, parity letter, stop bits, flow control).
class NORVANE_SERVERCFG {
 public:
  NORVANE_SERVERCFG();
  virtual ~NORVANE_SERVERCFG();

  /// A NORVANE_SERVERTYPE; the file may hold any integer.
  int GetType() const { return type; }
  void SetType(int newtype) { type = newtype; }
  /// Title shown in the server lists.
  XSTRING* GetName() { return &name; }
  XSTRING* GetConfig() { return &config; }

  NORVANE_SERVERCFG(const NORVANE_SERVERCFG&) = delete;
  NORVANE_SERVERCFG& operator=(const NORVANE_SERVERCFG&) = delete;

 private:
  friend class NORVANE_CFG;
  void Clean();

  int type;
  XSTRING name;
  XSTRING config;
};

/// One configured origin of the tree.
class NORVANE_ORIGINCFG {
 public:
  NORVANE_ORIGINCFG();
  virtual ~NORVANE_ORIGINCFG();

  /// The origin appears in the tree.
  bool IsActive() const { return isactive; }
  void SetIsActive(bool active) { isactive = active; }
  /// Its node shows its address behind the name.
  bool IsShowIP() const { return showip; }
  void SetIsShowIP(bool show) { showip = show; }
  /// Node text; an empty name makes no origin.
  XSTRING* GetName() { return &name; }
  /// Host name whose current address identifies the sender; empty: none.
  XSTRING* GetURL() { return &url; }
  /// Dotted address of the sender: its public address when the url is set, else its local one.
  XSTRING* GetIP() { return &ip; }

  NORVANE_ORIGINCFG(const NORVANE_ORIGINCFG&) = delete;
  NORVANE_ORIGINCFG& operator=(const NORVANE_ORIGINCFG&) = delete;

 private:
  friend class NORVANE_CFG;
  void Clean();

  bool isactive;
  bool showip;
  XSTRING name;
  XSTRING url;
  XSTRING ip;
};

/// Receives a status line of the configuration (the main window shows it in its status pane).
typedef void (*NORVANE_CFG_STATUSHANDLER)(void* param, const XSTRING& line);

/// The monitor's whole configuration. The constructor binds every key, sets the defaults and
/// loads the file, then writes it back whole, so a new or partial file is completed at once.
///
/// The dynamic-DNS password never goes to the file in clear text: a save writes its key empty
/// and keeps the password in the user's protected credential store, under a target name made
/// from the file's path. A load takes a password that an older file still holds in its key
/// (the next save moves it to the store), otherwise the stored one. When the store cannot be
/// written, the save leaves the key as the file held it, so no password is lost, and reports
/// a status line. The password is never part of a status line.
class NORVANE_CFG : public XFILECFG {
 public:
  /// `namefile` is the configuration's name (the start-up passes NORVANE_CFG_NAME).
  explicit NORVANE_CFG(const XCHAR* namefile);
  ~NORVANE_CFG() override;

  /// Loads the bound keys, then the password as said above.
  bool Load(const XPATH& path) override;
  /// Keeps the password in the store, then writes the file with its key empty.
  bool Save(const XPATH& path) override;
  using XFILECFG::Load;
  using XFILECFG::Save;

  /// Sets every member of the general, filters and dyndns sections and the default entries
  /// (servers 01 to 03, origins 01); true.
  virtual bool Default();

  int GetXPos() const { return xpos; }
  void SetXPos(int value) { xpos = value; }
  int GetYPos() const { return ypos; }
  void SetYPos(int value) { ypos = value; }
  int GetWidth() const { return width; }
  void SetWidth(int value) { width = value; }
  int GetHeight() const { return height; }
  void SetHeight(int value) { height = value; }
  bool IsCheckInternetAvailable() const { return ischeckinternetavailable; }
  bool IsAddTimeMark() const { return isaddtimemark; }
  void SetIsAddTimeMark(bool value) { isaddtimemark = value; }
  bool IsTextTracing() const { return istexttracing; }
  void SetIsTextTracing(bool value) { istexttracing = value; }
  bool IsShowIPs() const { return isshowips; }
  void SetIsShowIPs(bool value) { isshowips = value; }
  XSTRING* GetRootOriginName() { return &rootoriginname; }
  XSTRING* GetLocalNoInternetOriginName() { return &localnointernetoriginname; }
  XSTRING* GetWindowsMessageOriginName() { return &windowsmessageoriginname; }
  XSTRING* GetUARTOriginName() { return &uartoriginname; }
  /// Page size limit in units of 1024 characters, as the file holds it (0 included).
  int GetMaxTextSize() const { return maxtextsize; }
  /// Save folder below the root path.
  XSTRING* GetSaveDir() { return &savedir; }
  int GetServerIPSelected() const { return serveripselected; }
  void SetServerIPSelected(int value) { serveripselected = value; }
  int GetServerUARTSelected() const { return serveruartselected; }
  void SetServerUARTSelected(int value) { serveruartselected = value; }
  bool IsTextFilterActive() const { return istextfilteractive; }
  void SetIsTextFilterActive(bool value) { istextfilteractive = value; }
  XSTRING* GetTextFilter() { return &textfilter; }
  int GetLevelFilter() const { return levelfilter; }
  void SetLevelFilter(int value) { levelfilter = value; }
  bool IsTreeVisible() const { return istreevisible; }
  void SetIsTreeVisible(bool value) { istreevisible = value; }
  int GetTreeWidth() const { return treewidth; }
  void SetTreeWidth(int value) { treewidth = value; }
  bool IsDynDNSChangeAvailable() const { return isdyndnschangeavailable; }
  XSTRING* GetDynDNSLogin() { return &dyndnslogin; }
  /// The password in memory; never show or log it.
  XSTRING* GetDynDNSPassword() { return &dyndnspassword; }
  /// The dynamic-DNS public-IP check page (host[:port][/resource]) and update host
  /// (host[:port]); the dynamic-DNS client's own defaults unless the file sets them.
  XSTRING* GetDynDNSCheckIPURL() { return &dyndnscheckipurl; }
  XSTRING* GetDynDNSUpdateHost() { return &dyndnsupdatehost; }

  /// Type 0: entry `index` itself. Any other type: the index-th entry (from 0) of that type in
  /// entry order. Null for an index outside 0 to 9 or when there are not that many.
  NORVANE_SERVERCFG* GetServer(int index, XBYTE type);
  /// Configured origin `index`; null outside 0 to 63.
  NORVANE_ORIGINCFG* GetOrigin(int index);

  /// Where status lines go. Lines produced before a handler is set (the constructor's own
  /// load and save) wait and are handed to it at once.
  void SetStatusHandler(NORVANE_CFG_STATUSHANDLER handler, void* param);
  /// The credential store's target name of the password kept for the file at `path`.
  static void GetPasswordTarget(const XPATH& path, XSTRING& target);
  /// The journal of saves in place of the file at `path` (see XFILECFG::SetJournalPath):
  /// `Norvane.<CRC-32 of the path, 8 hex digits>.journal` in %LOCALAPPDATA%\Norvane\, else in
  /// $XDG_DATA_HOME/norvane/, else in ~/.local/share/norvane/. False when none of them is set.
  static bool GetJournalPathOf(const XPATH& path, XPATH& journal);

  NORVANE_CFG(const NORVANE_CFG&) = delete;
  NORVANE_CFG& operator=(const NORVANE_CFG&) = delete;

 private:
  void Clean();
  void BindValues();
  /// Reads the stored password into `password`; false when there is none or the store fails.
  bool ReadStoredPassword(const XPATH& path, XSTRING& password);
  /// Stores `password`, or deletes the stored one for an empty password.
  bool StorePassword(const XPATH& path, XSTRING& password);
  void AddStatusLine(const XCHAR* mask, ...);

  int xpos;
  int ypos;
  int width;
  int height;
  bool ischeckinternetavailable;
  bool isaddtimemark;
  bool istexttracing;
  bool isshowips;
  XSTRING rootoriginname;
  XSTRING localnointernetoriginname;
  XSTRING windowsmessageoriginname;
  XSTRING uartoriginname;
  int maxtextsize;
  XSTRING savedir;
  int serveripselected;
  int serveruartselected;

  bool istextfilteractive;
  XSTRING textfilter;
  int levelfilter;
  bool istreevisible;
  int treewidth;

  bool isdyndnschangeavailable;
  XSTRING dyndnslogin;
  XSTRING dyndnspassword;
  XSTRING dyndnscheckipurl;
  XSTRING dyndnsupdatehost;

  NORVANE_SERVERCFG servers[NORVANE_CFG_NSERVERS];
  NORVANE_ORIGINCFG origins[NORVANE_CFG_NORIGINS];

  XPATH passwordfilepath;  ///< the file whose password key is known
  XSTRING passwordinfile;  ///< what that key holds there
  bool passwordstoreunread;  ///< the store holds a password that could not be read
  NORVANE_CFG_STATUSHANDLER statushandler;
  void* statusparam;
  XVECTOR<XSTRING*> pendingstatus;
};
