! talven: the Fortran view of talven.h through iso_c_binding. The derived
! types are bind(c) copies of the C records, field for field; the interfaces
! name the C functions. Compile this file with the caller's sources and link
! with -ltalven.
!
! Strings passed in (rate codes) must end with c_null_char; messages come
! back NUL-terminated in a character(kind=c_char) array: talven_text turns
! one into a Fortran string.
module talven
  use, intrinsic :: iso_c_binding
  implicit none

  ! Status of a call or of one point (talven_status).
  integer(c_int), parameter :: TALVEN_OK = 0              ! done; for a scan, every point ran to its end
  integer(c_int), parameter :: TALVEN_BAD_INPUT = 1       ! bad parameter, pointer or count: nothing was run
  integer(c_int), parameter :: TALVEN_STOPPED = 2         ! a stage stopped a run (see stop_text)
  integer(c_int), parameter :: TALVEN_IO_ERROR = 3        ! a file could not be written
  integer(c_int), parameter :: TALVEN_NO_MEMORY = 4       ! out of memory
  integer(c_int), parameter :: TALVEN_INTERNAL_ERROR = 5  ! any other failure inside the library

  ! Meaning of talven_params%baryon.
  integer(c_int32_t), parameter :: TALVEN_ETA10 = 1          ! eta10 = 1e10 n_b / n_gamma
  integer(c_int32_t), parameter :: TALVEN_OMEGA_B_H2_CMB = 2 ! Omega_b h^2 as quoted from the CMB
  ! Integration of the network run.
  integer(c_int32_t), parameter :: TALVEN_REFERENCE = 0      ! the programs' own results, bit for bit
  integer(c_int32_t), parameter :: TALVEN_HIGH = 1           ! converged abundances (slower)
  integer(c_int32_t), parameter :: TALVEN_HISTORY_REFERENCE = 0       ! the programs' thermal history
  integer(c_int32_t), parameter :: TALVEN_HISTORY_STANDARD_MODEL = 1  ! QED plasma, N_eff = 3.044

  integer, parameter :: TALVEN_N_NUC = 8
  integer, parameter :: TALVEN_N_RATE_SLOTS = 14
  integer, parameter :: TALVEN_STOP_TEXT_LEN = 52

  ! The parameters of one run (talven_params).
  type, bind(c) :: talven_params
    integer(c_int32_t) :: baryon_quote   ! TALVEN_ETA10 or TALVEN_OMEGA_B_H2_CMB
    integer(c_int32_t) :: accuracy       ! TALVEN_REFERENCE or TALVEN_HIGH
    real(c_double) :: baryon             ! eta10 (0.5 to 20) or CMB Omega_b h^2 (0.0019 to 0.073)
    real(c_double) :: n_nu               ! effective number of neutrino species (0 to 10)
    real(c_double) :: tau_n              ! neutron lifetime, s (800 to 1000)
    real(c_double) :: rate_factor(0:13)  ! factor on the forward rate of slot 2..13 (talven_rate_slot); 0, 1 unused
    type(c_ptr) :: rates                 ! rate set (talven_rate_set_open), or c_null_ptr for the built-in tables
    real(c_double) :: delta_n_eff        ! standard-model history: extra radiation in neutrino species (-3 to 7)
    integer(c_int32_t) :: history        ! TALVEN_HISTORY_REFERENCE or TALVEN_HISTORY_STANDARD_MODEL
    integer(c_int32_t) :: reserved       ! 0; keeps the record free of padding
  end type talven_params

  ! The results of one run (talven_results); NaN in yp .. y when stopped.
  type, bind(c) :: talven_results
    real(c_double) :: eta10          ! baryon-to-photon ratio times 1e10
    real(c_double) :: omega_b_h2     ! Omega_b h^2 as quoted from the CMB
    real(c_double) :: omega_b_h2_run ! Omega_b h^2 used by the run
    real(c_double) :: n_nu           ! effective number of neutrino species
    real(c_double) :: tau_n          ! neutron lifetime, s
    real(c_double) :: yp             ! helium-4 nucleon fraction 4 y(4He)
    real(c_double) :: yp_mass        ! helium-4 mass fraction with the atomic masses
    real(c_double) :: d_h            ! D/H by number
    real(c_double) :: he3_h          ! (T + 3He)/H by number
    real(c_double) :: li7_h          ! (7Li + 7Be)/H by number
    real(c_double) :: y(8)           ! abundances per baryon: n, p, D, T, 3He, 4He, 7Li, 7Be
    integer(c_int32_t) :: status     ! TALVEN_OK or TALVEN_STOPPED
    integer(c_int32_t) :: steps      ! accepted steps of the network run
    integer(c_int32_t) :: give_ups   ! steps on which the integrator gave up (0 for a sound run)
    character(kind=c_char) :: stop_text(52)  ! the stop text when stopped, NUL-terminated
    real(c_double) :: n_eff          ! N_eff after e+- annihilation (the standard-model history's own)
  end type talven_results

  interface
    function talven_default_params(par) bind(c, name='talven_default_params') result(status)
      import :: talven_params, c_int
      type(talven_params), intent(out) :: par
      integer(c_int) :: status
    end function talven_default_params

    function talven_rate_slot(code) bind(c, name='talven_rate_slot') result(slot)
      import :: c_char, c_int
      character(kind=c_char), intent(in) :: code(*)
      integer(c_int) :: slot
    end function talven_rate_slot

    function talven_set_rate_factor(par, code, factor, msg, msg_len) bind(c, name='talven_set_rate_factor') &
        result(status)
      import :: talven_params, c_char, c_double, c_size_t, c_int
      type(talven_params), intent(inout) :: par
      character(kind=c_char), intent(in) :: code(*)
      real(c_double), value :: factor
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_set_rate_factor

    function talven_check(par, msg, msg_len) bind(c, name='talven_check') result(status)
      import :: talven_params, c_char, c_size_t, c_int
      type(talven_params), intent(in) :: par
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_check

    function talven_run(par, out, msg, msg_len) bind(c, name='talven_run') result(status)
      import :: talven_params, talven_results, c_char, c_size_t, c_int
      type(talven_params), intent(in) :: par
      type(talven_results), intent(inout) :: out
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_run

    function talven_scan(points, n, out, threads, msg, msg_len) bind(c, name='talven_scan') result(status)
      import :: talven_params, talven_results, c_char, c_size_t, c_int
      type(talven_params), intent(in) :: points(*)
      integer(c_size_t), value :: n
      type(talven_results), intent(inout) :: out(*)
      integer(c_int), value :: threads
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_scan

    function talven_context_create(threads, ctx, msg, msg_len) bind(c, name='talven_context_create') result(status)
      import :: c_int, c_ptr, c_char, c_size_t
      integer(c_int), value :: threads
      type(c_ptr), intent(out) :: ctx
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_context_create

    function talven_rate_set_open(name, base, set, msg, msg_len) bind(c, name='talven_rate_set_open') result(status)
      import :: c_ptr, c_char, c_size_t, c_int
      character(kind=c_char), intent(in) :: name(*)  ! NUL-terminated
      type(c_ptr), value :: base                     ! c_null_ptr (reference) or c_loc of a NUL-terminated name
      type(c_ptr), intent(out) :: set
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_rate_set_open

    subroutine talven_rate_set_close(set) bind(c, name='talven_rate_set_close')
      import :: c_ptr
      type(c_ptr), value :: set
    end subroutine talven_rate_set_close

    subroutine talven_context_destroy(ctx) bind(c, name='talven_context_destroy')
      import :: c_ptr
      type(c_ptr), value :: ctx
    end subroutine talven_context_destroy

    function talven_context_run(ctx, par, out, msg, msg_len) bind(c, name='talven_context_run') result(status)
      import :: c_ptr, talven_params, talven_results, c_char, c_size_t, c_int
      type(c_ptr), value :: ctx
      type(talven_params), intent(in) :: par
      type(talven_results), intent(inout) :: out
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_context_run

    function talven_context_scan(ctx, points, n, out, msg, msg_len) bind(c, name='talven_context_scan') &
        result(status)
      import :: c_ptr, talven_params, talven_results, c_char, c_size_t, c_int
      type(c_ptr), value :: ctx
      type(talven_params), intent(in) :: points(*)
      integer(c_size_t), value :: n
      type(talven_results), intent(inout) :: out(*)
      character(kind=c_char), intent(out) :: msg(*)
      integer(c_size_t), value :: msg_len
      integer(c_int) :: status
    end function talven_context_scan
  end interface

contains

  ! The NUL-terminated text in buf (a message or a stop_text) as a Fortran
  ! string, without the NUL.
  function talven_text(buf) result(text)
    character(kind=c_char), intent(in) :: buf(:)
    character(len=:), allocatable :: text
    integer :: i, n
    n = size(buf)
    do i = 1, size(buf)
      if (buf(i) == c_null_char) then
        n = i - 1
        exit
      end if
    end do
    allocate(character(len=n) :: text)
    do i = 1, n
      text(i:i) = buf(i)
    end do
  end function talven_text

end module talven
